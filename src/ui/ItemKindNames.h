#pragma once

#include <QString>

// The names of the board's item kinds as the item dialogs list them, in kind order (text, date,
// picture, GPS position, formula, number).
inline constexpr int ItemKindCount = 6;

inline QString ItemKindName(int kind) {
    switch (kind) {
    case 0:
        return QStringLiteral("문자열");
    case 1:
        return QStringLiteral("날짜");
    case 2:
        return QStringLiteral("이미지");
    case 3:
        return QStringLiteral("GPS 위치");
    case 4:
        return QStringLiteral("계산식");
    case 5:
        return QStringLiteral("숫자");
    default:
        return {};
    }
}
