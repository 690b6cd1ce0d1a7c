#pragma once

#include <cstddef>
#include <cstdint>

// Text written from inside a signal handler, where the process's state is unknown (the crash may
// be in the allocator or hold a lock of the C library's streams): nothing here allocates, locks or
// touches stdio, and every number is formatted by hand. A sink receives the bytes; the two forms
// fill a caller's buffer (cut when full) or write to a descriptor through a small buffer of their
// own.
class SignalSafeSink {
public:
    SignalSafeSink& Text(const char* text);
    SignalSafeSink& Bytes(const char* bytes, size_t length);
    SignalSafeSink& Decimal(int64_t value);
    // Lowercase, at least `minimumDigits` digits with leading zeros.
    SignalSafeSink& Hex(uint64_t value, int minimumDigits = 1);
    // As the C library's "%p" writes it: "0x7f3a..." or "(nil)".
    SignalSafeSink& Pointer(const void* address);

protected:
    SignalSafeSink() = default;
    ~SignalSafeSink() = default;
    virtual void Put(const char* bytes, size_t length) = 0;
};

// Builds a text in the caller's buffer, always ended by a zero byte; what does not fit is left out
// and remembered.
class SignalSafeText final : public SignalSafeSink {
public:
    SignalSafeText(char* buffer, size_t capacity);
    const char* Get() const { return m_buffer; }
    size_t Length() const { return m_length; }
    bool Cut() const { return m_cut; }

private:
    void Put(const char* bytes, size_t length) override;
    char* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
    bool m_cut = false;
};

// Writes to a descriptor, gathering small pieces into whole lines where they fit. The first failed
// write's errno is kept; later writes are still tried.
class SignalSafeWriter final : public SignalSafeSink {
public:
    explicit SignalSafeWriter(int fd) : m_fd(fd) {}
    ~SignalSafeWriter() { Flush(); }
    SignalSafeWriter(const SignalSafeWriter&) = delete;
    SignalSafeWriter& operator=(const SignalSafeWriter&) = delete;
    void Flush();
    int Fd() const { return m_fd; }
    int Error() const { return m_error; }

private:
    void Put(const char* bytes, size_t length) override;
    void WriteOut(const char* bytes, size_t length);
    int m_fd;
    int m_error = 0;
    size_t m_length = 0;
    char m_buffer[512];
};
