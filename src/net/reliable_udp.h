#pragma once

#include <cstdint>
#include <vector>

// Reliable datagrams: a 12-byte header {checksum, type, sequence} in front of the payload. The
// receiver drops damaged datagrams and duplicates and acknowledges the rest (a duplicate again,
// since its acknowledgement may be what was lost); the sender sends each data datagram again until
// its acknowledgement comes, or until it gives the peer up: a datagram unacknowledged 30 seconds
// after its first send, and sent at least 5 times, drops every datagram waiting for that peer,
// with a line on the console. Acknowledgements are sent once, never again. The state is the
// process's: one sequence counter, the peers heard from, the data datagrams awaiting
// acknowledgement.

constexpr int32_t RELY_HEADER_SIZE = 12;

enum RelyType : uint8_t {
    RELY_UNSEQUENCED = 0,
    RELY_DATA = 1,
    RELY_ACK = 2,
};

// The header over `payloadLength` bytes already behind it: type, sequence, then the checksum over
// bytes 4 to the end.
void Rely_WriteHeader(uint8_t* datagram, int32_t payloadLength, uint32_t type, uint32_t sequence);

// Sends one data datagram: the payload size, the negative send result, or -4 when fewer than 13
// bytes went out.
int32_t Rely_SendData(int32_t socketId, const char* host, int32_t port, const uint8_t* payload, int32_t size);
// The payload's start inside the datagram, or null when nothing is to be delivered.
const uint8_t* Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* sender,
                            int32_t senderPort);
// False for a duplicate.
bool Rely_RecordReceipt(int32_t socketId, const char* sender, int32_t senderPort, uint32_t sequence);
// Raw bytes through the socket table: the bytes sent or negative.
int32_t Rely_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t length);
// "resend_time" (at most 30) or "ack_send_time" (at most 10), case-insensitive, in seconds.
void Rely_SetOption(const char* name, const char* value);
// Once a frame: due acknowledgements, due resends (or the peers given up), peers long unheard.
void Rely_Service();
// Forgets every peer and pending datagram and starts the counter again.
void Rely_Reset();

// What tests look at.
int32_t Rely_PeerCount();
int32_t Rely_ResendCount();
uint32_t Rely_NextSequence();
// Whether a datagram of that sequence still waits for its acknowledgement.
bool Rely_Awaits(uint32_t sequence);
