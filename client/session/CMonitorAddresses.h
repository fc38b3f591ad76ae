// The monitoring list's address column (timer 238): the rows in view are
// served first, those still without an address before those whose vehicle
// moved on; then, at a slower pace, the rest of the list from the address
// cursor on. A position within a few metres of one already answered takes
// the address kept in the shared cache (CAddressCache) without asking the
// source, and a row is asked again only when its vehicle left the position
// it was asked for. The address manager asks one position at a time and
// posts each answer back (OnParsed).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>

class CMgrParseAddress;
class CMonitorList;
struct _tagParsedAddress;

class CMonitorAddresses {
public:
    // Rows out of view are asked at most this often, so a list of hundreds
    // of moving vehicles does not keep the source busy at the pace of the
    // rows in view.
    static constexpr uint64_t kBackgroundAskMs = 300;

    CMonitorAddresses(CMonitorList& list, CMgrParseAddress& parser) : m_list(list), m_parser(parser) {}

    // One tick: firstInView..lastInView are the rows the list shows
    // (firstInView -1: none).
    void Tick(int firstInView, int lastInView);
    // An answer of the address manager (request id: the device id).
    void OnParsed(const _tagParsedAddress& parsed);

private:
    // The row's address from the shared cache or, with mayAsk, from the
    // address manager; true when it asked. onlyEmpty: only a row whose
    // address is empty.
    bool Take(int index, bool onlyEmpty, bool mayAsk);

    CMonitorList& m_list;
    CMgrParseAddress& m_parser;
    int m_cursor = 0;
    // The tick of the last ask for a row out of view; none before the first.
    std::optional<uint64_t> m_lastBackgroundAsk;
};
