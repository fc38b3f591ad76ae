// The deflate level the spreadsheet writer packs a workbook's parts at.
//
// libxlsxwriter asks minizip for zlib's default level (6) and has no setting
// of its own for it; at that level packing takes most of an export of a few
// thousand rows. While a CPackLevel lives, the parts the calling thread
// packs through minizip use its level instead: the package is the same
// standard zip, deflated as any reader expects, only less tightly. Every
// other caller, and every other thread, keeps the level it asks for.
#pragma once

class CPackLevel {
public:
    explicit CPackLevel(int level);
    ~CPackLevel();
    CPackLevel(const CPackLevel&) = delete;
    CPackLevel& operator=(const CPackLevel&) = delete;

private:
    int m_before;
};
