#pragma once

#include <QString>

#include <optional>

// What the discovery dialog checks and shows, apart from its widgets.
namespace discovery {

inline constexpr char kRequest[] = "HF-A11ASSISTHREAD";
inline constexpr quint16 kDefaultPort = 48899;
inline constexpr char kDefaultTarget[] = "255.255.255.255";
inline constexpr int kMaxDatagram = 256;
inline constexpr int kScanTicks = 100; // of 10 ms
inline constexpr int kRequestEveryMs = 50;

// The module chosen in the dialog.
struct Device
{
    QString ip;
    QString port;
};

// Typed-address check: empty when the address is good, else the message to show
// ("IP Erro" or "Please input IP ").
QString checkTypedAddress(const QString &text);
// The port text as a TCP port; nothing when it is empty or not a number 1..65535.
std::optional<quint16> portOf(const QString &text);
inline constexpr char kBadPortMessage[] = "Please input Port (1-65535)";

// Key filters of the address and port edits.
bool ipEditAccepts(QChar c); // backspace, "." and "0".."9", ":", ";"
bool portEditAccepts(QChar c); // backspace and "0".."9", ":", ";"

// The MAC text of an address from an ARP table in the /proc/net/arp layout; bytes in upper-
// case hex, each followed by ":", then "5000". Unknown addresses show kUnknownMac.
inline constexpr char kUnknownMac[] = "--:--:--:--:--:--:5000";
QString macText(const QString &ip, const QString &arpTable);
QString macText(const QString &ip); // from the system's table

} // namespace discovery
