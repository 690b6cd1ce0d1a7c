#include "platform/http/http_transfers.h"

#include "platform/http/curl_library.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <strings.h>
#include <system_error>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Every call into libcurl comes after `HttpTransfers_Start` has loaded it: the transfers, their
// thread and the multi handle exist only from then on.
const CurlLibrary& Curl() { return *Curl_Loaded(); }

constexpr size_t kChunk = 32768;
constexpr long kKeptConnections = 32;
// What one read from a socket takes: large bodies arrive in fewer reads and calls of the sink.
constexpr long kReadSize = 65536;

struct Transfer {
    HttpTransferRequest request;
    std::string url; // as libcurl gets it
    std::string caBundle;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpTransferSink* sink = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string block; // the header block being read
    int32_t blockCode = 0;
    bool sent = false;
    bool headersDelivered = false;
    std::string bodyError;

    ~Transfer() {
        if (easy != nullptr) Curl().curl_easy_cleanup(easy);
        Curl().curl_slist_free_all(headers);
    }
};

struct TransferThread {
    std::mutex lock; // guards `waiting`, `count` and the thread's start and end
    std::vector<Transfer*> waiting;
    int32_t count = 0;
    std::vector<Transfer*> running; // the thread's own, and StopAll's once the thread has ended
    CURLM* multi = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
};

// Never destroyed: a process that exits while the thread runs (a fatal error, a library's exit)
// would otherwise end in the destructor of a thread still joinable.
TransferThread& g_transfers = *new TransferThread;

bool HasHeaderLine(const std::string& text, const char* name) {
    const size_t length = std::strlen(name);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (end - at > length && strncasecmp(text.c_str() + at, name, length) == 0 && text[at + length] == ':') return true;
        at = end + 2;
    }
    return false;
}

size_t OnTransferHeaderLine(char* bytes, size_t size, size_t count, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    const size_t length = size * count;
    const std::string_view line(bytes, length);
    if (line.starts_with("HTTP/")) {
        transfer->block.clear();
        const size_t space = line.find(' ');
        transfer->blockCode = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1)).c_str());
    }
    if (line == "\r\n" || line == "\n") {
        const int32_t code = transfer->blockCode;
        const bool interim = code >= 100 && code < 200;
        // The redirects libcurl follows: their blocks belong to no answer the caller sees.
        const bool followed = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
                              HasHeaderLine(transfer->block, "Location");
        if (!interim && !followed) {
            transfer->headersDelivered = true;
            transfer->sink->OnHeaders(transfer->blockCode, transfer->block);
        }
        transfer->block.clear();
        return length;
    }
    transfer->block.append(line);
    return length;
}

size_t OnTransferBody(char* bytes, size_t size, size_t count, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    const size_t length = size * count;
    for (size_t done = 0; done < length;) {
        const size_t piece = std::min(kChunk, length - done);
        if (!transfer->sink->OnBody(reinterpret_cast<const uint8_t*>(bytes) + done, piece, &transfer->bodyError)) return 0;
        done += piece;
    }
    return length;
}

int OnTransferSent(void* data, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(data);
    if (!transfer->sent) {
        transfer->sent = true;
        transfer->sink->OnSent();
    }
    return CURL_PREREQFUNC_OK;
}

// The operation a failure belongs to, by where the transfer got to.
const char* OperationOf(const Transfer& transfer, CURLcode code) {
    if (!transfer.bodyError.empty() || code == CURLE_WRITE_ERROR) return "InternetReadFile";
    if (transfer.headersDelivered) return "InternetReadFile";
    if (!transfer.sent) return "InternetConnect";
    return "HttpSendRequest";
}

void FinishTransfer(Transfer* transfer, CURLcode code) {
    if (code == CURLE_OK) {
        transfer->sink->OnFinished("", "");
    } else {
        std::string message = !transfer->bodyError.empty() ? transfer->bodyError
                              : transfer->errorText[0] != 0 ? std::string(transfer->errorText)
                                                            : std::string(Curl().curl_easy_strerror(code));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
        transfer->sink->OnFinished(OperationOf(*transfer, code), message);
    }
}

bool Configure(Transfer* transfer);

void TransferLoop() {
    TransferThread& state = g_transfers;
    while (!state.stopping.load()) {
        std::vector<Transfer*> adding;
        {
            std::lock_guard<std::mutex> hold(state.lock);
            adding.swap(state.waiting);
        }
        for (Transfer* transfer : adding) {
            if (Configure(transfer)) {
                Curl().curl_multi_add_handle(state.multi, transfer->easy);
                state.running.push_back(transfer);
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(state.lock);
                --state.count;
            }
            transfer->sink->OnFinished("InternetConnect", "no easy handle");
            delete transfer;
        }
        int running = 0;
        Curl().curl_multi_perform(state.multi, &running);
        int left = 0;
        while (CURLMsg* message = Curl().curl_multi_info_read(state.multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            Curl().curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            const CURLcode code = message->data.result;
            Curl().curl_multi_remove_handle(state.multi, transfer->easy);
            std::erase(state.running, transfer);
            {
                std::lock_guard<std::mutex> hold(state.lock);
                --state.count;
            }
            FinishTransfer(transfer, code);
            delete transfer;
        }
        Curl().curl_multi_poll(state.multi, nullptr, 0, 1000, nullptr);
    }
}

// The URL as libcurl gets it: an http URL on port 443 goes over TLS.
bool PrepareTransferUrl(const std::string& text, std::string* out, std::string* error) {
    CURLU* url = Curl().curl_url();
    CURLUcode code = Curl().curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_URLENCODE);
    if (code == CURLUE_OK) {
        char* scheme = nullptr;
        char* port = nullptr;
        Curl().curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
        Curl().curl_url_get(url, CURLUPART_PORT, &port, 0);
        if (scheme != nullptr && port != nullptr && std::strcmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0)
            Curl().curl_url_set(url, CURLUPART_SCHEME, "https", 0);
        Curl().curl_free(scheme);
        Curl().curl_free(port);
        char* whole = nullptr;
        code = Curl().curl_url_get(url, CURLUPART_URL, &whole, 0);
        if (code == CURLUE_OK) *out = whole;
        Curl().curl_free(whole);
    }
    Curl().curl_url_cleanup(url);
    if (code != CURLUE_OK) *error = Curl().curl_url_strerror(code);
    return code == CURLUE_OK;
}

curl_slist* TransferHeaderList(const HttpTransferRequest& request) {
    curl_slist* list = nullptr;
    const std::string& text = request.headerText;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // libcurl states the length of what it sends itself.
        if (!line.empty() && strncasecmp(line.c_str(), "Content-Length:", 15) != 0) list = Curl().curl_slist_append(list, line.c_str());
        at = end + 2;
    }
    if (!HasHeaderLine(text, "Accept")) list = Curl().curl_slist_append(list, request.acceptAny ? "Accept: */*" : "Accept:");
    if (!HasHeaderLine(text, "Content-Type"))
        list = Curl().curl_slist_append(list, request.formBody ? "Content-Type: application/x-www-form-urlencoded" : "Content-Type:");
    list = Curl().curl_slist_append(list, "Expect:");
    return list;
}

// The easy handle is made, set up and let go on the transfer thread: what libcurl allocates for a
// transfer then stays with that thread's allocator, never freed across threads. False when there
// is no handle.
bool Configure(Transfer* transfer) {
    const HttpTransferRequest& request = transfer->request;
    transfer->easy = Curl().curl_easy_init();
    if (transfer->easy == nullptr) return false;
    CURL* easy = transfer->easy;
    Curl().curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    Curl().curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    Curl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    Curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    Curl().curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vantaro HTTP");
    Curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadSize);
    Curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transfer->caBundle.empty()) Curl().curl_easy_setopt(easy, CURLOPT_CAINFO, transfer->caBundle.c_str());
    Curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnTransferHeaderLine);
    Curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    Curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnTransferBody);
    Curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    Curl().curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnTransferSent);
    Curl().curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer);
    if (request.hasBody) {
        Curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        Curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.bodyLength == 0 ? "" : reinterpret_cast<const char*>(request.body));
        if (request.method != "POST") Curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "HEAD") {
        Curl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        Curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    transfer->headers = TransferHeaderList(request);
    Curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    return true;
}

} // namespace

bool HttpTransfers_Start(const HttpTransferRequest& request, HttpTransferSink* sink, std::string* error) {
    if (Curl_Load(error) == nullptr) return false;
    std::string url;
    if (!PrepareTransferUrl(request.url, &url, error)) return false;
    auto* transfer = new Transfer;
    transfer->sink = sink;
    transfer->request = request;
    transfer->url = std::move(url);
    // Read here: the environment may change on this thread while the transfer thread sets up.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr) transfer->caBundle = bundle;
    TransferThread& state = g_transfers;
    std::unique_lock<std::mutex> hold(state.lock);
    if (state.multi == nullptr) {
        state.multi = Curl().curl_multi_init();
        // Left alone, the cache holds four connections per transfer running at the moment one
        // ends: between two transfers it shrinks below the connections open, and one is closed
        // only to be opened again by the next request.
        Curl().curl_multi_setopt(state.multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
        state.stopping = false;
        try {
            state.thread = std::thread(TransferLoop);
        } catch (const std::system_error& failure) {
            Curl().curl_multi_cleanup(state.multi);
            state.multi = nullptr;
            *error = failure.what();
            delete transfer;
            return false;
        }
    }
    state.waiting.push_back(transfer);
    ++state.count;
    // Woken inside the lock, the thread would find it still held and sleep again at once. The
    // handle stays: only this thread's next call (StopAll) lets it go.
    CURLM* multi = state.multi;
    hold.unlock();
    Curl().curl_multi_wakeup(multi);
    return true;
}

void HttpTransfers_StopAll() {
    TransferThread& state = g_transfers;
    std::unique_lock<std::mutex> hold(state.lock);
    if (state.multi == nullptr) return;
    state.stopping = true;
    Curl().curl_multi_wakeup(state.multi);
    // The thread takes the lock only around its hand-over, never while it waits or calls a sink.
    hold.unlock();
    state.thread.join();
    hold.lock();
    for (Transfer* transfer : state.waiting) delete transfer;
    state.waiting.clear();
    for (Transfer* transfer : state.running) {
        Curl().curl_multi_remove_handle(state.multi, transfer->easy);
        delete transfer;
    }
    state.running.clear();
    Curl().curl_multi_cleanup(state.multi);
    state.multi = nullptr;
    state.count = 0;
}

int32_t HttpTransfers_Count() {
    std::lock_guard<std::mutex> hold(g_transfers.lock);
    return g_transfers.count;
}
