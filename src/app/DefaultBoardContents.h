#pragma once

#include <QString>

// The built-in five-item board in list form: label, value and kind line per item. Used when no
// board is stored and by the board dialog's reset. The spaces inside labels are intended.
inline QString DefaultBoardContents() {
    return QStringLiteral("공사명\n마로측량정보사옥//신축공사\n0\n"
                          "공   종\n토  공\n0\n"
                          "위   치\n대한민국\n0\n"
                          "내   용\n토공규준틀,측량깃발\n0\n"
                          "일   자\n\n1\n");
}
