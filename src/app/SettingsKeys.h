#pragma once

#include <QString>

// Every settings section and key the program reads or writes, with the defaults that are not
// taken from elsewhere. Keys added beyond the original set are listed in the README.
namespace Keys {
inline const QString Option = QStringLiteral("OPTION");
inline const QString SetupBoard = QStringLiteral("setupBoard");

// OPTION
inline const QString Path = QStringLiteral("path");         // text, DefaultWorkFolder()
inline const QString Sub = QStringLiteral("sub");           // text, empty
inline const QString PathList = QStringLiteral("pathList"); // text, the current "path"
inline const QString DnsPort = QStringLiteral("dns_port");  // integer
inline const QString DnsPassword = QStringLiteral("dns_password"); // text, stored protected
inline const QString User = QStringLiteral("user");                // text, empty
inline const QString ServiceHost = QStringLiteral("serviceHost");  // text, empty: none
inline const QString UpdatePublisherKey = QStringLiteral("updatePublisherKey"); // Base64

// setupBoard
inline const QString Contents = QStringLiteral("contents"); // DefaultBoardContents()
inline const QString BoardColor = QStringLiteral("boardColor");
inline const QString Position = QStringLiteral("position");
inline const QString FontSize = QStringLiteral("fontSize");
inline const QString FontName = QStringLiteral("fontName");
inline const QString SaveWidth = QStringLiteral("saveWidth");
inline const QString StringCount = QStringLiteral("stringCount");
inline const QString IndexFolder = QStringLiteral("indexFolder");
inline const QString IndexFile = QStringLiteral("indexFile");
inline const QString BFixFolder = QStringLiteral("bFixFolder");
inline const QString StrFixFolder = QStringLiteral("strFixFolder");
} // namespace Keys

// Defaults of the settings table. The board's own values (colour 0, corner 0, font size 21,
// "Arial", save width 2048) are the board model's defaults.
namespace Defaults {
constexpr int DnsPort = 9000;
constexpr int BoardColor = 0;
constexpr int Position = 0;
constexpr int FontSize = 21;
inline const QString FontName = QStringLiteral("Arial");
constexpr int SaveWidth = 2048;
constexpr int StringCount = 50;
constexpr int IndexFolder = 1;
constexpr int IndexFile = 3;
constexpr int BFixFolder = 0;
} // namespace Defaults
