/*
 * Turns text, numbers and addresses into bytes on the stack and hands them to the sink's Put.
 * SignalSafeText's Put copies them into a caller's buffer and drops what does not fit, while
 * SignalSafeWriter's Put collects them until Flush or a lack of room sends them through WriteOut.
 * The calls return the sink, so pieces can be chained.
 */
#include "platform/crash/signal_safe_text.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Digits of `value` in `base`, most significant first, padded with zeros to `minimumDigits`.
size_t FormatUnsigned(uint64_t value, unsigned base, int minimumDigits, char* out) {
    char reversed[64];
    size_t count = 0;
    // The body runs before the test so that zero still gives one digit.
    do {
        reversed[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (count < static_cast<size_t>(minimumDigits) && count < sizeof reversed) reversed[count++] = '0';
    // The digits were produced lowest first: 255 in base 16 with four digits is held as "ff00" and
    // comes out as "00ff".
    for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

} // namespace

SignalSafeSink& SignalSafeSink::Text(const char* text) {
    if (text == nullptr) return *this;
    size_t length = 0;
    while (text[length] != '\0') ++length;
    Put(text, length);
    return *this;
}

SignalSafeSink& SignalSafeSink::Bytes(const char* bytes, size_t length) {
    if (length > 0) Put(bytes, length);
    return *this;
}

SignalSafeSink& SignalSafeSink::Decimal(int64_t value) {
    char digits[24];
    size_t length = 0;
    // The magnitude is taken unsigned so that the most negative value keeps its digits.
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        digits[length++] = '-';
        // Two's complement negation without signed overflow: for -5 the complement is 4, and
        // adding 1 gives 5.
        magnitude = ~magnitude + 1;
    }
    length += FormatUnsigned(magnitude, 10, 1, digits + length);
    Put(digits, length);
    return *this;
}

SignalSafeSink& SignalSafeSink::Hex(uint64_t value, int minimumDigits) {
    char digits[64];
    Put(digits, FormatUnsigned(value, 16, minimumDigits, digits));
    return *this;
}

SignalSafeSink& SignalSafeSink::Pointer(const void* address) {
    if (address == nullptr) return Text("(nil)");
    return Text("0x").Hex(reinterpret_cast<uintptr_t>(address));
}

SignalSafeText::SignalSafeText(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {
    if (m_capacity > 0) m_buffer[0] = '\0';
}

void SignalSafeText::Put(const char* bytes, size_t length) {
    if (m_capacity == 0) {
        m_cut = true;
        return;
    }
    // One byte is kept for the closing zero: a capacity of 8 holding 5 bytes has room for 2 more.
    const size_t room = m_capacity - 1 - m_length;
    if (length > room) {
        m_cut = true;
        length = room;
    }
    for (size_t i = 0; i < length; ++i) m_buffer[m_length + i] = bytes[i];
    m_length += length;
    m_buffer[m_length] = '\0';
}

void SignalSafeWriter::Put(const char* bytes, size_t length) {
    if (m_length + length > sizeof m_buffer) Flush();
    // A piece of 512 bytes or more skips the buffer. Order is kept, because anything held before
    // it made the sum exceed 512 and was flushed above.
    if (length >= sizeof m_buffer) {
        WriteOut(bytes, length);
        return;
    }
    for (size_t i = 0; i < length; ++i) m_buffer[m_length + i] = bytes[i];
    m_length += length;
}

void SignalSafeWriter::Flush() {
    const size_t length = m_length;
    // The buffer counts as empty even if the write fails, so those bytes are dropped and not sent
    // again.
    m_length = 0;
    WriteOut(m_buffer, length);
}

void SignalSafeWriter::WriteOut(const char* bytes, size_t length) {
    if (m_fd < 0) return;
    while (length > 0) {
        const ssize_t written = write(m_fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns zero sets no errno, so it is recorded as EIO.
            if (m_error == 0) m_error = written < 0 ? errno : EIO;
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}
