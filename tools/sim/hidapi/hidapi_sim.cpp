// Simulated hidapi: see hidapi_sim.h for what it offers and how to script it.
#include "hidapi_sim.h"

#include <hidapi/hidapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Settings of one simulated device, filled by applyKey from the words of an "add" or "set"
// command. "add" starts from these member defaults (Config{}), and "set" starts from the device's
// current copy. sector and flag are the values put into replies to the two requests that
// writeLocked recognises.
struct Config {
    unsigned short vid = 0x1DE7;
    unsigned short pid = 0x0053;
    int interfaceNumber = 4;
    bool hasProduct = true;
    std::wstring product = L"Condor";
    unsigned short usagePage = 0xFF00;
    unsigned short usage = 1;
    // Report sizes counted with a leading id byte. The built descriptor declares input-1 and
    // output-1 data bytes, so the default 9 gives two 8-byte fields.
    size_t input = 9;
    size_t output = 9;
    Bytes descriptor;  // empty: built from input and output
    int sector = 3;
    // Index in a built reply where the six echoed request bytes start. When it is above 0, the
    // byte before it is set to 0xF0.
    size_t echoAt = 1;
    // 0 lets buildReply pick input-1, or 8 when input is 1 or less.
    size_t replyLen = 0;
    // When hasReply is set, these bytes are returned as they are for every recognised request, and
    // the echo logic is not used.
    Bytes reply;
    bool hasReply = false;
    int flag = 0;
    // Each reply that writeLocked queues becomes readable this many milliseconds after the write.
    int delayMs = 0;
    int writeErrno = 0;  // 0: writes work
    std::vector<unsigned char> refusedIds;  // refuse_ids=: output reports the device stalls
    // ReadFail makes hid_read_timeout return -1 on every call. ReadSilent lets writes succeed but
    // never queues a reply; "input" commands still queue reports.
    enum { ReadOk, ReadFail, ReadSilent } reads = ReadOk;
    // While false, the device is left out of hid_enumerate and hid_open, and liveLocked fails
    // every handle to it.
    bool plugged = true;
    bool failOpen = false;
    // Fallback feature bytes, used for any report id that has no entry in featureById.
    Bytes feature;
    bool hasFeature = false;
    std::map<int, Bytes> featureById;  // feature_ID=HEX
    // reports=: numbered reports the built descriptor declares (type, id, length).
    struct Report {
        // The index matches parseReports' types array and buildDescriptor's mainItems.
        int type;  // 0 input, 1 output, 2 feature
        unsigned char id;
        // Counts the id byte. The descriptor declares length-1 data bytes.
        size_t length;
    };
    std::vector<Report> reports;
};

// Held by shared_ptr so that handles keep the object alive after "remove" or "clear" drop it from
// g_devices. removed and generation then tell liveLocked that the handle is stale.
struct Device {
    std::string path;
    Config cfg;
    bool fromScript = false;
    unsigned generation = 0;  // bumped by unplug and remove: older handles fail
    bool removed = false;
    // Reports waiting to be read, each with the time it becomes readable. hid_read_timeout only
    // looks at the front entry, so reports come out in queue order even if a later one would be
    // due sooner.
    std::deque<std::pair<Clock::time_point, Bytes>> replies;
    // Set before the errno and refuse checks, so it also records writes that then fail. Writes on
    // dead handles are not recorded.
    Bytes lastWrite;
    std::deque<Bytes> received;  // writes the device took, the oldest dropped past kWriteLogSize
    // Example: after 4100 accepted writes, received holds writes 4 to 4099 and this is 4.
    long receivedFirst = 0;      // number of the write at received.front()
    // Read through hidsim_counter. opens and openHandles change only in hid_open_path and
    // hid_close.
    long opens = 0, openHandles = 0, writes = 0, reads = 0, requests = 0, featureReads = 0;
};

constexpr size_t kWriteLogSize = 4096;

// Guards g_devices, every Device and g_enumerations. g_changed wakes readers waiting in
// hid_read_timeout when a write or a command queues a reply.
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::shared_ptr<Device>> g_devices;  // in the order they were added
// Incremented on each hid_enumerate and read by hidsim_counter(NULL, "enumerations").
long g_enumerations = 0;

// Script file state: what we last read, to notice changes.
struct ScriptStamp {
    // Stays false when stat fails. A file that disappears after being seen therefore counts as a
    // change: the reread finds no lines and drops every script device.
    bool seen = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
};
ScriptStamp g_stamp;

// Debian's hidapi (hidraw) keeps its last error text in one process-wide
// variable that hid_init, hid_exit, hid_enumerate, hid_open_path, hid_close
// and hid_error(NULL) free and replace without a lock: two such calls at once
// free the same text twice. Instead of hiding that behind g_lock, each such
// call here stays open a little while and another one entering meanwhile is
// an overlap: reported and fatal, as in the real library, or only counted
// after "overlaps count".
constexpr auto kSharedCallWindow = std::chrono::milliseconds(2);
// Number of SharedStateCall scopes currently open, across all threads.
std::atomic<int> g_sharedCalls{0};
// Used only to name the running call in the overlap message.
std::atomic<const char *> g_sharedCallName{nullptr};
// Counted whether or not the overlap aborts. Read with hidsim_counter(NULL, "overlaps").
std::atomic<long> g_overlaps{0};
// Set to false by the "overlaps count" command. "clear" sets it back to true.
std::atomic<bool> g_abortOnOverlap{true};

// Scope guard. The constructor counts the call in and then sleeps kSharedCallWindow, so the call
// stays open for 2 ms; the destructor counts it out. Callers create it before taking g_lock, so
// the sleep and the overlap check do not depend on g_lock serialising them.
class SharedStateCall {
public:
    explicit SharedStateCall(const char *name) {
        const char *running = g_sharedCallName.load();
        // fetch_add returns the count from before this call, so a value above 0 means another
        // thread is inside such a call.
        if (g_sharedCalls.fetch_add(1) > 0) {
            ++g_overlaps;
            std::fprintf(stderr,
                         "hidapi_sim: %s called while %s runs on another thread; hidapi's "
                         "process-wide error text is not guarded against that\n",
                         name, running ? running : "another such call");
            if (g_abortOnOverlap.load()) std::abort();
        }
        // Stored only after the check, so the message names the call that was already running.
        g_sharedCallName.store(name);
        std::this_thread::sleep_for(kSharedCallWindow);
    }
    ~SharedStateCall() {
        g_sharedCallName.store(nullptr);
        g_sharedCalls.fetch_sub(1);
    }
    // A copy would count out twice.
    SharedStateCall(const SharedStateCall &) = delete;
    SharedStateCall &operator=(const SharedStateCall &) = delete;
};

// Compared with bytes 1 to 8 of each write of 9 or more bytes. Bytes 1 to 6 of the matching array
// are echoed in the reply.
const unsigned char kSectorRequest[8] = {0xF0, 0x0F, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00};
const unsigned char kFlagRequest[8] = {0xF0, 0x0D, 0x00, 0x05, 0x02, 0x00, 0x00, 0x00};

// Linear search by path; the caller holds g_lock. Returns null when no current device has that
// path.
std::shared_ptr<Device> findLocked(const std::string &path) {
    for (auto &d : g_devices)
        if (d->path == path) return d;
    return nullptr;
}

// Decodes 1- to 4-byte sequences by their lead byte. A bad lead byte or a sequence cut off by the
// end of the string gives '?' and moves on one byte. Example: C3 A9 has lead C3, so extra is 1, cp
// = C3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
std::wstring fromUtf8(const std::string &s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For one-byte characters the right side is size+1, so the test never fires. For longer
        // ones it fires when too few bytes follow: a lone C3 at i=0 with size 1 gives 0+1 >= 1.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(L'?');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
        // bytes.
        unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

// Drops whitespace, colons and commas before pairing digits. "01:ff 2" becomes "01ff2", which is
// odd and fails. An empty string succeeds with no bytes.
bool parseHex(const std::string &s, Bytes &out) {
    out.clear();
    std::string digits;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ':' && c != ',') digits.push_back(c);
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char *end = nullptr;
        std::string pair = digits.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        // Catches a pair that is not two hex digits, such as "0g".
        if (*end) return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

// The whole string must parse and an empty one is refused. strtol accepts a sign, so callers that
// need it check n < 0 themselves.
bool parseNumber(const std::string &s, int base, long &out) {
    if (s.empty()) return false;
    char *end = nullptr;
    out = std::strtol(s.c_str(), &end, base);
    return *end == 0;
}

// Splits a command line into words; double quotes group, as in key="a b".
std::vector<std::string> splitWords(const std::string &line) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (any) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur.push_back(c);
            any = true;
        }
    }
    if (any) words.push_back(cur);
    return words;
}

// reports=in08:2,out20:2,feat30:3 (type, report id in hex, bytes with the id byte).
bool parseReports(const std::string &value, std::vector<Config::Report> &out) {
    // One bad item fails the whole value. applyKey's caller then drops the command, so a partly
    // filled list is never used. An empty value leaves the list empty, and the built descriptor
    // goes back to the input and output sizes.
    out.clear();
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) {
        static const char *const types[] = {"in", "out", "feat"};
        int type = -1;
        size_t at = 0;
        // Example: "out20:2" matches "out", so type is 1, id is 0x20 and length is 2.
        for (int t = 2; t >= 0 && type < 0; --t)
            if (item.compare(0, std::strlen(types[t]), types[t]) == 0) {
                type = t;
                at = std::strlen(types[t]);
            }
        auto colon = item.find(':');
        long id = 0, length = 0;
        // The id must be 1 to 255. The length must be 2 to 4096: the id byte plus at least one
        // data byte.
        if (type < 0 || colon == std::string::npos || !parseNumber(item.substr(at, colon - at), 16, id) ||
            !parseNumber(item.substr(colon + 1), 10, length) || id < 1 || id > 255 || length < 2 || length > 4096)
            return false;
        out.push_back({type, static_cast<unsigned char>(id), static_cast<size_t>(length)});
    }
    return true;
}

// Edits the copy that commandLocked passes in. A false result, for an unknown key or a bad value,
// makes the whole command fail with nothing changed.
bool applyKey(Config &cfg, const std::string &key, const std::string &value) {
    long n = 0;
    // Hex values are cast to unsigned short, which keeps their low 16 bits.
    if (key == "vid" || key == "pid" || key == "usage_page" || key == "usage") {
        if (!parseNumber(value, 16, n)) return false;
        auto v = static_cast<unsigned short>(n);
        (key == "vid" ? cfg.vid : key == "pid" ? cfg.pid : key == "usage_page" ? cfg.usagePage : cfg.usage) = v;
        return true;
    }
    if (key == "product") {
        cfg.product = fromUtf8(value);
        cfg.hasProduct = true;
        return true;
    }
    if (key == "noproduct") {
        // "noproduct=0" keeps the product string. Any other value hides it from hid_enumerate.
        cfg.hasProduct = value == "0";
        return true;
    }
    if (key == "descriptor") return parseHex(value, cfg.descriptor);
    if (key == "reply") {
        if (!parseHex(value, cfg.reply)) return false;
        cfg.hasReply = !cfg.reply.empty();
        return true;
    }
    // The id after "feature_" is hex 0 to 255. Example: feature_3=0102 makes
    // hid_get_feature_report with data[0]=3 return 3 bytes. An empty value removes the entry.
    if (key.compare(0, 8, "feature_") == 0) {
        long id = 0;
        Bytes bytes;
        if (!parseNumber(key.substr(8), 16, id) || id < 0 || id > 255 || !parseHex(value, bytes)) return false;
        if (bytes.empty()) cfg.featureById.erase(int(id));
        else cfg.featureById[int(id)] = bytes;
        return true;
    }
    if (key == "reports") return parseReports(value, cfg.reports);
    if (key == "feature") {
        if (!parseHex(value, cfg.feature)) return false;
        cfg.hasFeature = !cfg.feature.empty();
        return true;
    }
    if (key == "writes") {
        // fail: the array, still attached, does not take the report in time.
        if (value == "ok") cfg.writeErrno = 0;
        else if (value == "fail") cfg.writeErrno = ETIMEDOUT;
        else if (value == "eio") cfg.writeErrno = EIO;
        else return false;
        return true;
    }
    // Hex ids compared with byte 0 of each write. Empty entries are skipped, so "refuse_ids="
    // clears the list.
    if (key == "refuse_ids") {
        cfg.refusedIds.clear();
        std::stringstream list(value);
        std::string id;
        long n = 0;
        while (std::getline(list, id, ','))
            if (!id.empty()) {
                if (!parseNumber(id, 16, n) || n < 0 || n > 255) return false;
                cfg.refusedIds.push_back(static_cast<unsigned char>(n));
            }
        return true;
    }
    if (key == "open") {
        if (value != "ok" && value != "fail") return false;
        cfg.failOpen = value == "fail";
        return true;
    }
    if (key == "reads") {
        if (value == "ok") cfg.reads = Config::ReadOk;
        else if (value == "fail") cfg.reads = Config::ReadFail;
        else if (value == "silent") cfg.reads = Config::ReadSilent;
        else return false;
        return true;
    }
    // The remaining keys all take non-negative decimal numbers. An unknown key fails here.
    if (!parseNumber(value, 10, n) || n < 0) return false;
    if (key == "interface") cfg.interfaceNumber = static_cast<int>(n);
    else if (key == "input") cfg.input = static_cast<size_t>(n);
    else if (key == "output") cfg.output = static_cast<size_t>(n);
    else if (key == "sector") cfg.sector = static_cast<int>(n);
    else if (key == "echo_at") cfg.echoAt = static_cast<size_t>(n);
    else if (key == "reply_len") cfg.replyLen = static_cast<size_t>(n);
    else if (key == "flag") cfg.flag = static_cast<int>(n);
    else if (key == "delay_ms") cfg.delayMs = static_cast<int>(n);
    else if (key == "plugged") cfg.plugged = n != 0;
    else return false;
    return true;
}

// Only a plugged-to-unplugged change bumps generation and drops queued replies. Replugging leaves
// generation as it is, so handles opened before the unplug stay dead, and only new opens get the
// new generation.
void setPlugged(Device &d, bool plugged) {
    if (d.cfg.plugged && !plugged) {
        ++d.generation;
        d.replies.clear();
    }
    d.cfg.plugged = plugged;
}

// Header: usagePage low byte then high byte, the usage, a collection and 8-bit fields. Each field
// then adds a 16-bit count, a usage number and a main item, and 0xC0 closes the collection. With
// the defaults this gives two 8-byte fields with usages 1 and 2.
Bytes buildDescriptor(const Config &cfg) {
    Bytes d = {0x06, static_cast<unsigned char>(cfg.usagePage & 0xFF), static_cast<unsigned char>(cfg.usagePage >> 8),
               0x09, static_cast<unsigned char>(cfg.usage), 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
    auto field = [&d](size_t bytes, unsigned char usage, unsigned char mainItem) {
        // A zero-length field is left out, so input=1 declares no input field.
        if (bytes == 0) return;
        d.insert(d.end(), {0x96, static_cast<unsigned char>(bytes & 0xFF), static_cast<unsigned char>(bytes >> 8),
                           0x09, usage, mainItem, 0x02});
    };
    if (cfg.reports.empty()) {
        field(cfg.input > 0 ? cfg.input - 1 : 0, 0x01, 0x81);
        field(cfg.output > 0 ? cfg.output - 1 : 0, 0x02, 0x91);
    } else {
        static const unsigned char mainItems[] = {0x81, 0x91, 0xB1};
        // Each numbered report gets an 0x85 id item before its field, with usage i+1 and length-1
        // data bytes. Example: reports=in08:2 gives 0x85 0x08 and then a count of 1.
        for (size_t i = 0; i < cfg.reports.size(); ++i) {
            const Config::Report &r = cfg.reports[i];
            d.insert(d.end(), {0x85, r.id});
            field(r.length - 1, static_cast<unsigned char>(i + 1), mainItems[r.type]);
        }
    }
    d.push_back(0xC0);
    return d;
}

// A descriptor given by the script takes priority. Either way the caller gets its own copy.
Bytes descriptorOf(const Config &cfg) { return cfg.descriptor.empty() ? buildDescriptor(cfg) : cfg.descriptor; }

// True when the descriptor has a Report ID item: hidraw then hands reports
// over with their id byte, and without it otherwise.
bool numbersReports(const Config &cfg) {
    // Walks the items. The low two bits of a prefix give 0, 1, 2 or 4 data bytes, and a 0xFE long
    // item skips 3 plus its size byte. The built default has no 0x85 item, so the result is false;
    // any reports= list makes it true.
    Bytes d = descriptorOf(cfg);
    for (size_t i = 0; i < d.size();) {
        unsigned char prefix = d[i];
        if (prefix == 0xFE) {  // long item: size in the next byte
            if (i + 1 >= d.size()) break;
            i += 3 + d[i + 1];
            continue;
        }
        if ((prefix & 0xFC) == 0x84) return true;
        size_t size = prefix & 3;
        i += 1 + (size == 3 ? 4 : size);
    }
    return false;
}

// input PATH HEX [delay_ms=N]: one input report with its id in byte 0 (00 on a
// device that numbers no reports), delivered as hidraw would.
bool queueInputLocked(Device &d, const std::vector<std::string> &words) {
    // Words are: "input", the path, the hex report and an optional delay.
    if (words.size() < 3 || words.size() > 4) return false;
    Bytes report;
    if (!parseHex(words[2], report) || report.empty()) return false;
    long delay = 0;
    if (words.size() == 4) {
        const std::string prefix = "delay_ms=";
        if (words[3].compare(0, prefix.size(), prefix) != 0 || !parseNumber(words[3].substr(prefix.size()), 10, delay) ||
            delay < 0)
            return false;
    }
    // On a device that numbers no reports, "input PATH 000102" delivers 01 02 to the reader.
    if (!numbersReports(d.cfg)) {
        if (report[0] != 0 || report.size() < 2) return false;  // no id to give, or nothing after it
        report.erase(report.begin());
    }
    // Still counts as success even though nothing is queued.
    if (!d.cfg.plugged) return true;  // nobody hears a device that is not there
    d.replies.emplace_back(Clock::now() + std::chrono::milliseconds(delay), std::move(report));
    return true;
}

// Runs one command with g_lock held. `fromScript` marks devices the script file owns.
bool commandLocked(const std::string &line, bool fromScript, std::vector<std::string> *mentioned) {
    auto words = splitWords(line);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string &verb = words[0];
    if (verb == "overlaps") {
        if (words.size() != 2 || (words[1] != "abort" && words[1] != "count")) return false;
        g_abortOnOverlap.store(words[1] == "abort");
        return true;
    }
    if (verb == "clear") {
        // Marks every device removed and bumps its generation, so all open handles fail. Script
        // devices go too, and because g_stamp is kept they come back only when the file changes.
        g_abortOnOverlap.store(true);
        for (auto &d : g_devices) {
            d->removed = true;
            ++d->generation;
        }
        g_devices.clear();
        return true;
    }
    if (words.size() < 2) return false;
    const std::string &path = words[1];
    auto dev = findLocked(path);
    if (mentioned) mentioned->push_back(path);
    // "add" on an existing path keeps the Device object, with its counters, queue and handles, but
    // resets its config.
    if (verb == "add") {
        if (!dev) {
            dev = std::make_shared<Device>();
            dev->path = path;
            dev->fromScript = fromScript;
            g_devices.push_back(dev);
        }
    } else if (!dev) {
        return false;
    }
    if (verb == "remove") {
        dev->removed = true;
        ++dev->generation;
        // Open handles keep the object through their shared_ptr; removed makes them fail.
        g_devices.erase(std::find(g_devices.begin(), g_devices.end(), dev));
        return true;
    }
    if (verb == "unplug" || verb == "replug") {
        setPlugged(*dev, verb == "replug");
        return true;
    }
    if (verb == "input") return queueInputLocked(*dev, words);
    if (verb != "add" && verb != "set") return false;
    // add declares the device afresh from the defaults; set changes what it names.
    Config cfg = verb == "add" ? Config{} : dev->cfg;
    for (size_t i = 2; i < words.size(); ++i) {
        auto eq = words[i].find('=');
        if (eq == std::string::npos || !applyKey(cfg, words[i].substr(0, eq), words[i].substr(eq + 1)))
            return false;
    }
    // The current plugged state is put back into the copy so that setPlugged sees the real change.
    // A new device starts plugged, so "add X plugged=0" bumps generation like an unplug.
    bool plugged = cfg.plugged;
    cfg.plugged = dev->cfg.plugged;
    dev->cfg = cfg;
    setPlugged(*dev, plugged);
    return true;
}

// Reads the script file again when it changed since the last look.
void refreshScriptLocked() {
    // Compares device, inode, size and mtime with the last stat. On any difference it replays the
    // whole file as script commands and ignores the ones that fail. Each replay runs "input" lines
    // again, queueing their reports a second time.
    const char *file = std::getenv("HIDSIM_SCRIPT");
    if (!file || !*file) return;
    struct stat st {};
    ScriptStamp now;
    if (::stat(file, &st) == 0) {
        now.seen = true;
        now.dev = st.st_dev;
        now.ino = st.st_ino;
        now.size = st.st_size;
        now.mtime = st.st_mtim;
    }
    if (now.seen == g_stamp.seen && now.dev == g_stamp.dev && now.ino == g_stamp.ino && now.size == g_stamp.size &&
        now.mtime.tv_sec == g_stamp.mtime.tv_sec && now.mtime.tv_nsec == g_stamp.mtime.tv_nsec)
        return;
    g_stamp = now;
    std::vector<std::string> mentioned;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) commandLocked(line, true, &mentioned);
    // Drops script devices that the new file no longer names. Devices added through hidsim_command
    // are never removed here.
    for (auto it = g_devices.begin(); it != g_devices.end();) {
        auto &d = *it;
        if (d->fromScript && std::find(mentioned.begin(), mentioned.end(), d->path) == mentioned.end()) {
            d->removed = true;
            ++d->generation;
            it = g_devices.erase(it);
        } else {
            ++it;
        }
    }
}


// Defaults: input 9 gives len 8 and echoAt is 1, so r[0]=F0, r[1..6] is the echo and r[7] is the
// value (sector 3). With echo_at=3, r has 10 bytes (F0 at 2, echo at 3..8, value at 9), and
// resize(8) cuts off the last two.
Bytes buildReply(const Config &cfg, const unsigned char *echo, int valueByte) {
    if (cfg.hasReply) return cfg.reply;
    size_t len = cfg.replyLen ? cfg.replyLen : (cfg.input > 1 ? cfg.input - 1 : 8);
    // Sized to at least echoAt+7 so that the copy and the value byte fit before the resize.
    Bytes r(std::max(len, cfg.echoAt + 7), 0);
    if (cfg.echoAt > 0) r[cfg.echoAt - 1] = 0xF0;
    std::memcpy(&r[cfg.echoAt], echo, 6);
    r[cfg.echoAt + 6] = static_cast<unsigned char>(valueByte);
    r.resize(len);  // a reply_len shorter than the echo cuts it, as a short reply would
    return r;
}

wchar_t *dupWide(const std::wstring &s) {
    // Uses calloc so that hid_free_enumeration can release it with free; the zeroed buffer
    // supplies the terminator. Returns null when allocation fails.
    auto *p = static_cast<wchar_t *>(std::calloc(s.size() + 1, sizeof(wchar_t)));
    if (p) std::wmemcpy(p, s.c_str(), s.size());
    return p;
}

}  // namespace

// Records the device's generation at open time. The shared_ptr keeps the Device alive after
// "remove" or "clear".
struct hid_device_ {
    std::shared_ptr<Device> dev;
    unsigned generation;
    bool nonblocking = false;
};

namespace {
// True while the handle still reaches a plugged device.
bool liveLocked(const hid_device *h) {
    // Every condition must hold: a device that is still listed and plugged, and has not been
    // unplugged since this handle was opened.
    return h && h->dev && !h->dev->removed && h->dev->cfg.plugged && h->generation == h->dev->generation;
}

// hid_write's work under g_lock; a failure gives the errno that write() on
// the hidraw node would leave.
int writeLocked(hid_device *dev, const unsigned char *data, size_t length, int &error) {
    // Order: liveness, then the counter and lastWrite, then the configured errno, then refused
    // ids, then the log and the reply. So writes and lastWrite include failed writes, but received
    // holds only accepted ones.
    refreshScriptLocked();
    // A handle from before an unplug reaches a node whose device is gone:
    // hidraw fails its writes with ENODEV, even once the array is back on the
    // same node (only a new open reaches it).
    if (!liveLocked(dev)) {
        error = ENODEV;
        return -1;
    }
    Device &d = *dev->dev;
    ++d.writes;
    d.lastWrite.assign(data, data + length);
    if (d.cfg.writeErrno) {
        error = d.cfg.writeErrno;
        return -1;
    }
    // A device that does not take a report stalls the request: EPIPE, as hidraw gives it.
    if (std::find(d.cfg.refusedIds.begin(), d.cfg.refusedIds.end(), data[0]) != d.cfg.refusedIds.end()) {
        error = EPIPE;
        return -1;
    }
    d.received.emplace_back(data, data + length);
    if (d.received.size() > kWriteLogSize) {
        d.received.pop_front();
        ++d.receivedFirst;
    }
    // Byte 0, the report id, is not compared; only bytes 1 to 8 choose the request. ReadSilent
    // devices accept the write but never answer.
    if (length >= 9 && d.cfg.reads != Config::ReadSilent) {
        const unsigned char *echo = nullptr;
        int value = 0;
        if (std::memcmp(data + 1, kSectorRequest, 8) == 0) {
            echo = kSectorRequest + 1;
            value = d.cfg.sector;
        } else if (std::memcmp(data + 1, kFlagRequest, 8) == 0) {
            echo = kFlagRequest + 1;
            value = d.cfg.flag;
        }
        if (echo) {
            ++d.requests;
            d.replies.emplace_back(Clock::now() + std::chrono::milliseconds(d.cfg.delayMs),
                                   buildReply(d.cfg, echo, value));
            // Wakes readers that are blocked in hid_read_timeout so they see the new front entry.
            g_changed.notify_all();
        }
    }
    return static_cast<int>(length);
}
}  // namespace

extern "C" {

// Holds g_lock for the whole command and then wakes waiting readers, for example after an "input"
// command. Returns 0 on success and -1 on failure.
int hidsim_command(const char *line) {
    if (!line) return -1;
    std::lock_guard<std::mutex> lk(g_lock);
    bool ok = commandLocked(line, false, nullptr);
    g_changed.notify_all();
    return ok ? 0 : -1;
}

// Also sets overlaps back to aborting, because "clear" does.
void hidsim_reset(void) { hidsim_command("clear"); }

long hidsim_counter(const char *path, const char *name) {
    std::lock_guard<std::mutex> lk(g_lock);
    std::string n = name ? name : "";
    // A null path selects the process-wide counters. An unknown name or path gives -1.
    if (!path) return n == "enumerations" ? g_enumerations : n == "overlaps" ? g_overlaps.load() : -1;
    auto d = findLocked(path);
    if (!d) return -1;
    if (n == "opens") return d->opens;
    if (n == "open_handles") return d->openHandles;
    if (n == "writes") return d->writes;
    if (n == "reads") return d->reads;
    if (n == "requests") return d->requests;
    // Counts every accepted write, including those already dropped from the log.
    if (n == "received") return d->receivedFirst + static_cast<long>(d->received.size());
    if (n == "feature_reads") return d->featureReads;
    return -1;
}

// Returns the full length even when cap is smaller, so a caller can detect truncation or pass a
// null buf to ask for the size. Returns 0 for an unknown path or when there is no write yet.
size_t hidsim_last_write(const char *path, unsigned char *buf, size_t cap) {
    std::lock_guard<std::mutex> lk(g_lock);
    auto d = path ? findLocked(path) : nullptr;
    if (!d) return 0;
    if (buf) std::memcpy(buf, d->lastWrite.data(), std::min(cap, d->lastWrite.size()));
    return d->lastWrite.size();
}

// Writes are numbered from 0 in the order they were accepted. Indices below receivedFirst were
// dropped from the log and return 0, like indices past the end.
size_t hidsim_write_at(const char *path, long index, unsigned char *buf, size_t cap) {
    std::lock_guard<std::mutex> lk(g_lock);
    auto d = path ? findLocked(path) : nullptr;
    if (!d || index < d->receivedFirst || index - d->receivedFirst >= static_cast<long>(d->received.size())) return 0;
    const Bytes &w = d->received[static_cast<size_t>(index - d->receivedFirst)];
    if (buf) std::memcpy(buf, w.data(), std::min(cap, w.size()));
    return w.size();
}

// Only marks the call so that overlaps are detected.
int hid_init(void) {
    SharedStateCall call("hid_init");
    return 0;
}

int hid_exit(void) {
    SharedStateCall call("hid_exit");
    return 0;
}

// The caller frees the list with hid_free_enumeration. A vid or pid of 0 matches any device, and
// unplugged devices are skipped. The list follows g_devices order, and a failed allocation ends it
// early with what was built so far.
struct hid_device_info *hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    SharedStateCall call("hid_enumerate");
    std::lock_guard<std::mutex> lk(g_lock);
    refreshScriptLocked();
    ++g_enumerations;
    hid_device_info *head = nullptr, **tail = &head;
    for (auto &d : g_devices) {
        const Config &c = d->cfg;
        if (!c.plugged || (vendor_id && vendor_id != c.vid) || (product_id && product_id != c.pid)) continue;
        auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
        if (!info) break;
        info->path = strdup(d->path.c_str());
        info->vendor_id = c.vid;
        info->product_id = c.pid;
        // The serial is always empty and the manufacturer always "Simulated". The product is null
        // when noproduct hides it.
        info->serial_number = dupWide(L"");
        info->manufacturer_string = dupWide(L"Simulated");
        info->product_string = c.hasProduct ? dupWide(c.product) : nullptr;
        info->usage_page = c.usagePage;
        info->usage = c.usage;
        info->interface_number = c.interfaceNumber;
        info->bus_type = HID_API_BUS_USB;
        *tail = info;
        tail = &info->next;
    }
    return head;
}

// Releases each string with free, matching calloc and strdup.
void hid_free_enumeration(struct hid_device_info *devs) {
    while (devs) {
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

// The new handle records the current generation. Unplugged or failOpen devices return null without
// counting an open.
hid_device *hid_open_path(const char *path) {
    SharedStateCall call("hid_open_path");
    if (!path) return nullptr;
    std::lock_guard<std::mutex> lk(g_lock);
    refreshScriptLocked();
    auto d = findLocked(path);
    if (!d || !d->cfg.plugged || d->cfg.failOpen) return nullptr;
    ++d->opens;
    ++d->openHandles;
    return new hid_device_{d, d->generation};
}

// The serial is ignored. Picks the first plugged device with matching ids in the order devices
// were added; hid_open_path then refreshes the script and does the checks.
hid_device *hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *) {
    std::string path;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        for (auto &d : g_devices)
            if (d->cfg.plugged && d->cfg.vid == vendor_id && d->cfg.pid == product_id) {
                path = d->path;
                break;
            }
    }
    return path.empty() ? nullptr : hid_open_path(path.c_str());
}

// The handle's shared_ptr lets openHandles be decremented even after the device was removed. A
// null handle returns before SharedStateCall, so hid_close(NULL) never counts as an overlap.
void hid_close(hid_device *dev) {
    if (!dev) return;
    SharedStateCall call("hid_close");
    {
        std::lock_guard<std::mutex> lk(g_lock);
        --dev->dev->openHandles;
    }
    delete dev;
}

// Read only by hid_read, which turns it into a zero timeout.
int hid_set_nonblocking(hid_device *dev, int nonblock) {
    if (!dev) return -1;
    std::lock_guard<std::mutex> lk(g_lock);
    dev->nonblocking = nonblock != 0;
    return 0;
}

// Refuses null or empty input with EINVAL before taking the lock. Any other errno is set only
// after the lock is released.
int hid_write(hid_device *dev, const unsigned char *data, size_t length) {
    if (!dev || !data || length == 0) {
        errno = EINVAL;
        return -1;
    }
    int error = 0;
    int result;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        result = writeLocked(dev, data, length, error);
    }
    // hidapi returns write()'s -1 and leaves its errno.
    if (result < 0) errno = error;
    return result;
}

// A negative timeout waits with no limit and 0 only polls. Liveness and ReadFail are checked again
// on each wake, so an unplug through hidsim_command ends a waiting read with -1.
int hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds) {
    if (!dev || !data) return -1;
    std::unique_lock<std::mutex> lk(g_lock);
    refreshScriptLocked();
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        if (!liveLocked(dev)) return -1;
        Device &d = *dev->dev;
        if (d.cfg.reads == Config::ReadFail) return -1;
        auto now = Clock::now();
        // A report longer than the buffer is cut to length, and the rest is lost. Example: an
        // 8-byte reply read into 4 bytes returns 4.
        if (!d.replies.empty() && d.replies.front().first <= now) {
            ++d.reads;
            Bytes r = std::move(d.replies.front().second);
            d.replies.pop_front();
            size_t n = std::min(length, r.size());
            std::memcpy(data, r.data(), n);
            return static_cast<int>(n);
        }
        if (milliseconds >= 0 && now >= deadline) return 0;
        // Waits until the earlier of the deadline and the front report's due time, or until
        // notified when neither exists. Spurious wakeups just go round the loop again.
        auto until = milliseconds >= 0 ? deadline : Clock::time_point::max();
        if (!d.replies.empty()) until = std::min(until, d.replies.front().first);
        if (until == Clock::time_point::max())
            g_changed.wait(lk);
        else
            g_changed.wait_until(lk, until);
    }
}

// In nonblocking mode it returns 0 when no report is due; otherwise it blocks until one arrives.
int hid_read(hid_device *dev, unsigned char *data, size_t length) {
    bool nonblocking;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        nonblocking = dev && dev->nonblocking;
    }
    return hid_read_timeout(dev, data, length, nonblocking ? 0 : -1);
}

// Takes the report and discards it. Returns the length for a live handle and -1 otherwise.
int hid_send_feature_report(hid_device *dev, const unsigned char *data, size_t length) {
    std::lock_guard<std::mutex> lk(g_lock);
    return liveLocked(dev) && data && length ? static_cast<int>(length) : -1;
}

// data[0] names the report id. Example: with feature_5=AABB, an 8-byte buffer and data[0]=5, it
// fills data[1..2] with AA BB and returns 3. featureReads also counts lookups that then fail.
int hid_get_feature_report(hid_device *dev, unsigned char *data, size_t length) {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!liveLocked(dev) || !data || length == 0) return -1;
    const Config &c = dev->dev->cfg;
    ++dev->dev->featureReads;
    auto byId = c.featureById.find(data[0]);
    if (byId == c.featureById.end() && !c.hasFeature) return -1;  // the device has no such report
    const Bytes &f = byId != c.featureById.end() ? byId->second : c.feature;
    size_t n = std::min(length - 1, f.size());
    std::memcpy(data + 1, f.data(), n);
    return static_cast<int>(n + 1);
}

// Always fails.
int hid_get_input_report(hid_device *, unsigned char *, size_t) { return -1; }

// Copies at most maxlen-1 characters and always terminates the result.
static int copyString(hid_device *dev, const std::wstring &s, wchar_t *out, size_t maxlen) {
    if (!dev || !out || maxlen == 0) return -1;
    std::wcsncpy(out, s.c_str(), maxlen - 1);
    out[maxlen - 1] = 0;
    return 0;
}

int hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen) {
    return copyString(dev, L"Simulated", string, maxlen);
}

// Takes the lock only to copy the product. Neither liveness nor noproduct changes the answer.
int hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen) {
    std::wstring p;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        if (dev) p = dev->dev->cfg.product;
    }
    return copyString(dev, p, string, maxlen);
}

int hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen) {
    return copyString(dev, L"", string, maxlen);
}

int hid_get_indexed_string(hid_device *, int, wchar_t *, size_t) { return -1; }

// hidapi 0.14's call; the library uses it when the loaded hidapi has it.
int hid_get_report_descriptor(hid_device *dev, unsigned char *buf, size_t buf_size) {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!liveLocked(dev) || !buf) return -1;
    Bytes d = descriptorOf(dev->dev->cfg);
    size_t n = std::min(buf_size, d.size());
    std::memcpy(buf, d.data(), n);
    return static_cast<int>(n);
}

// Only the NULL form stands for the process-wide text and is checked for overlaps. Both forms
// return the same fixed string.
const wchar_t *hid_error(hid_device *dev) {
    if (!dev) {
        SharedStateCall call("hid_error");  // the process-wide text
    }
    return L"simulated hidapi";
}

const struct hid_api_version *hid_version(void) {
    // The numbers come from the hidapi header this file is compiled against.
    static const hid_api_version v = {HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &v;
}

const char *hid_version_str(void) { return HID_API_VERSION_STR; }

}  // extern "C"
