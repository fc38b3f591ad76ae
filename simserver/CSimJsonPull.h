// A pull reader of JSON text for the simulator's fleet file: the caller walks
// the document value by value and keeps only what it needs, so a fleet of
// 100,000 devices is read without a document tree of it in memory.
//
// It takes and refuses exactly what the fleet file's JSON reading always took
// and refused: the text is an object or an array, UTF-8 (a leading byte order
// mark skipped), nested at most 1,024 deep; an unknown escape stands for its
// character; numbers are written in JSON's form (".5" and "1." read too); a
// number out of the double range is refused. The first fault ends the reading
// with its kind, named by ErrorText().
//
// The bytes come from a source function that fills a buffer and returns how
// many bytes it wrote (0 at the end), so a file is read in pieces through a
// window of one piece and never held whole; or from one buffer in memory.
// Threads: one reader is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSimJsonPull {
public:
    enum class Error {
        kNone,
        kUnterminatedObject,
        kMissingNameSeparator,
        kUnterminatedArray,
        kMissingValueSeparator,
        kIllegalValue,
        kTerminationByNumber,
        kIllegalNumber,
        kIllegalEscapeSequence,
        kIllegalUtf8String,
        kUnterminatedString,
        kMissingObject,
        kDeepNesting,
        kGarbageAtEnd,
    };
    enum class Kind { kObject, kArray, kString, kNumber, kTrue, kFalse, kNull };
    // A number as read: whole numbers that fit 64 bits are kept exactly.
    struct Number {
        bool whole = false;
        int64_t integer = 0;
        double real = 0;
        double AsDouble() const { return whole ? static_cast<double>(integer) : real; }
    };
    using Source = std::function<size_t(char* buffer, size_t capacity)>;

    // Reads the text in memory (not copied; it outlives the reader).
    CSimJsonPull(const char* data, size_t size);
    // Reads from the source in pieces of pieceBytes; sizeBytes is the text's
    // size if known (0 if not), for BytesLeft.
    explicit CSimJsonPull(Source source, size_t pieceBytes = 1 << 20, size_t sizeBytes = 0);
    // About how many bytes of the text are still to be read (a hint to size
    // lists; 0 when the size is not known).
    size_t BytesLeft() const;

    // The document's outer value: true when it opens an object or an array
    // (then read its members or elements).
    bool Begin(Kind* kind);
    // The next member of the object being read: true with its key (the value
    // is to be read next: Peek, a Read, Enter or Skip); false at its end or on
    // a fault.
    bool NextMember(std::string* key);
    // The next element of the array being read: true when there is one (read
    // it next); false at its end or on a fault.
    bool NextElement();
    // The kind of the value about to be read.
    Kind Peek();
    // A text's leading byte order mark (written as such, not escaped) is not
    // part of it: ReadString drops it, and this drops it from the key
    // NextMember just read.
    void DropByteOrderMark(std::string* text) const;
    // Reading the value about to be read; a value of another kind is skipped
    // and the reading goes on (false then, and *Failed() tells a fault).
    bool ReadString(std::string* text);
    bool ReadNumber(Number* number);
    bool ReadBool(bool* value);
    // Opens the object or array about to be read (false, the value skipped,
    // when it is of another kind).
    bool EnterObject();
    bool EnterArray();
    // Skips the value about to be read, whatever it is.
    bool Skip();
    // After the document: true when nothing but white space follows it.
    bool End();

    bool Failed() const { return m_error != Error::kNone; }
    Error GetError() const { return m_error; }
    static const char* ErrorText(Error error);

private:
    bool Fail(Error error);
    // At least n bytes in the window, unless the text ends first.
    bool Have(size_t n);
    bool EatSpace();
    char NextToken();
    bool Open(bool object);
    bool ParseString(std::string* text);
    bool ParseEscape(std::string* text, uint32_t* highSurrogate);
    bool ParseUtf8(std::string* text);
    bool ParseNumber(Number* number);
    bool ParseLiteral(const char* rest);
    bool SkipValue();
    bool SkipOther();

    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    Source m_source;
    std::vector<char> m_window;
    size_t m_pieceBytes = 0;
    bool m_sourceEnded = true;
    size_t m_sizeBytes = 0;  // of the whole text, if known
    size_t m_sourceRead = 0; // bytes the source gave so far
    // One entry per open object (true) or array (false), outer first.
    std::vector<bool> m_open;
    bool m_first = false;       // the open container has no member or element yet
    bool m_lastEscaped = false; // the string just read had an escape
    std::string m_number;       // the number being read, as written
    std::string m_skippedKey;
    Error m_error = Error::kNone;
};
