#pragma once

#include <QString>

// Messages the board shows through the Prompter. The first ends with two full
// stops, as in the original.
namespace BoardMessages {
inline const QString SameColumn = QStringLiteral("같은 열의 셀을 선택하세요..");
inline const QString SameRow = QStringLiteral("같은 줄의 셀을 선택하세요.");
inline const QString TwoOrMore = QStringLiteral("2개 이상의 셀을 선택하세요.");
inline const QString SelectCells = QStringLiteral("셀을 선택하세요.");
inline const QString NotAllCells = QStringLiteral("모든 셀을 삭제할 수 없습니다.");
inline const QString FolderCellDelete = QStringLiteral("폴더명 셀을 삭제할 수 없습니다.");
inline const QString FileCellDelete = QStringLiteral("파일명 셀을 삭제할 수 없습니다.");
inline const QString SelectFolderCell = QStringLiteral("폴더명으로 사용할 셀을 선택하세요.");
inline const QString SelectFileCell = QStringLiteral("파일명으로 사용할 셀을 선택하세요.");
inline const QString OneCell = QStringLiteral("한개의 셀을 선택하세요.");
inline const QString NoImageCell = QStringLiteral("이미지 셀은 사용할 수 없습니다.");
inline const QString ChooseKind = QStringLiteral("속성을 선택하세요.");
// Added: a command that would grow the board past BoardLimits.
inline const QString TooLarge = QStringLiteral("더 이상 줄이나 칸을 추가할 수 없습니다.");
} // namespace BoardMessages
