// The D-Bus area over libdbus-1, loaded at run time through the host's
// loader: libdbus-1.so.3 is opened on the first connection and stays loaded
// for the process, so the library has no link-time dependency on D-Bus.
// Every call is sent and its reply waited for within the time the logic
// gives; libdbus writes to its sockets without raising SIGPIPE.
#include "platform/dbus/libdbus_layer.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/loader.h"

namespace ov::platform {

namespace {

// libdbus's default address of the system bus.
constexpr const char* kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";
// Replies the logic reads are shallow; deeper values are not looked into.
constexpr int kMaximumDepth = 8;

// The entry points the layer calls; the names are libdbus's own.
struct LibDBus {
    decltype(&dbus_error_init) error_init = nullptr;
    decltype(&dbus_error_free) error_free = nullptr;
    decltype(&dbus_error_is_set) error_is_set = nullptr;
    decltype(&dbus_connection_open_private) connection_open_private = nullptr;
    decltype(&dbus_connection_set_exit_on_disconnect) connection_set_exit_on_disconnect = nullptr;
    decltype(&dbus_connection_close) connection_close = nullptr;
    decltype(&dbus_connection_unref) connection_unref = nullptr;
    decltype(&dbus_connection_can_send_type) connection_can_send_type = nullptr;
    decltype(&dbus_connection_send_with_reply) connection_send_with_reply = nullptr;
    decltype(&dbus_connection_read_write) connection_read_write = nullptr;
    decltype(&dbus_connection_dispatch) connection_dispatch = nullptr;
    decltype(&dbus_pending_call_get_completed) pending_call_get_completed = nullptr;
    decltype(&dbus_pending_call_steal_reply) pending_call_steal_reply = nullptr;
    decltype(&dbus_pending_call_cancel) pending_call_cancel = nullptr;
    decltype(&dbus_pending_call_unref) pending_call_unref = nullptr;
    decltype(&dbus_set_error_from_message) set_error_from_message = nullptr;
    decltype(&dbus_message_new_method_call) message_new_method_call = nullptr;
    decltype(&dbus_message_unref) message_unref = nullptr;
    decltype(&dbus_message_iter_init_append) message_iter_init_append = nullptr;
    decltype(&dbus_message_iter_append_basic) message_iter_append_basic = nullptr;
    decltype(&dbus_message_iter_open_container) message_iter_open_container = nullptr;
    decltype(&dbus_message_iter_close_container) message_iter_close_container = nullptr;
    decltype(&dbus_message_iter_abandon_container) message_iter_abandon_container = nullptr;
    decltype(&dbus_message_iter_init) message_iter_init = nullptr;
    decltype(&dbus_message_iter_get_arg_type) message_iter_get_arg_type = nullptr;
    decltype(&dbus_message_iter_get_basic) message_iter_get_basic = nullptr;
    decltype(&dbus_message_iter_next) message_iter_next = nullptr;
    decltype(&dbus_message_iter_recurse) message_iter_recurse = nullptr;
    bool ready = false;
};

template <typename T>
bool resolve(LoaderApi& loader, Handle module, const char* name, T& entry) {
    entry = reinterpret_cast<T>(loader.getProcAddress(module, name));
    return entry != nullptr;
}

#define OV_DBUS_ENTRY(field) resolve(loader, module, "dbus_" #field, d.field)

LibDBus loadLibDBus() {
    LibDBus d;
    LoaderApi& loader = posixLoader();
    // Stays loaded for the rest of the process: libdbus keeps process-wide
    // state that must not go away under a later connection.
    const Handle module = loader.loadLibrary("libdbus-1.so.3");
    if (module == kNullHandle) return d;
    const bool ok = OV_DBUS_ENTRY(error_init) && OV_DBUS_ENTRY(error_free) && OV_DBUS_ENTRY(error_is_set) &&
                    OV_DBUS_ENTRY(connection_open_private) && OV_DBUS_ENTRY(connection_set_exit_on_disconnect) &&
                    OV_DBUS_ENTRY(connection_close) && OV_DBUS_ENTRY(connection_unref) &&
                    OV_DBUS_ENTRY(connection_can_send_type) && OV_DBUS_ENTRY(connection_send_with_reply) &&
                    OV_DBUS_ENTRY(connection_read_write) && OV_DBUS_ENTRY(connection_dispatch) &&
                    OV_DBUS_ENTRY(pending_call_get_completed) && OV_DBUS_ENTRY(pending_call_steal_reply) &&
                    OV_DBUS_ENTRY(pending_call_cancel) && OV_DBUS_ENTRY(pending_call_unref) &&
                    OV_DBUS_ENTRY(set_error_from_message) &&
                    OV_DBUS_ENTRY(message_new_method_call) && OV_DBUS_ENTRY(message_unref) &&
                    OV_DBUS_ENTRY(message_iter_init_append) && OV_DBUS_ENTRY(message_iter_append_basic) &&
                    OV_DBUS_ENTRY(message_iter_open_container) && OV_DBUS_ENTRY(message_iter_close_container) &&
                    OV_DBUS_ENTRY(message_iter_abandon_container) && OV_DBUS_ENTRY(message_iter_init) &&
                    OV_DBUS_ENTRY(message_iter_get_arg_type) && OV_DBUS_ENTRY(message_iter_get_basic) &&
                    OV_DBUS_ENTRY(message_iter_next) && OV_DBUS_ENTRY(message_iter_recurse);
    if (!ok) {
        loader.freeLibrary(module);
        return LibDBus{};
    }
    d.ready = true;
    return d;
}

#undef OV_DBUS_ENTRY

const LibDBus& entries() {
    static const LibDBus d = loadLibDBus();
    return d;
}

DBusConnection* conn(DBusConnectionHandle c) { return reinterpret_cast<DBusConnection*>(c); }

// A DBusError that frees itself.
class Error {
public:
    explicit Error(const LibDBus& d) : d_(d) { d_.error_init(&error_); }
    ~Error() { d_.error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &error_; }
    bool set() { return d_.error_is_set(&error_) != 0; }
    void copyTo(DBusFailure& failure) {
        failure.name = error_.name ? error_.name : "";
        failure.message = error_.message ? error_.message : "";
    }

private:
    const LibDBus& d_;
    DBusError error_;
};

// libdbus aborts the process on a string that is no UTF-8 or an object path
// of the wrong form, so neither reaches it. Strings: UTF-8 without overlong
// forms, surrogates, code points above U+10FFFF or noncharacters (which
// older libdbus refused too), and without zero bytes.
bool validUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t code, minimum;
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, minimum = 0x10000;
        else return false;
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return false;
        i += length;
    }
    return true;
}

// "/" or "/" and elements of [A-Za-z0-9_], joined by single slashes.
bool validObjectPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/') {
            if (path[i - 1] == '/') return false;
        } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

bool appendString(const LibDBus& d, DBusMessageIter* it, int type, const std::string& text) {
    if (type == DBUS_TYPE_OBJECT_PATH ? !validObjectPath(text) : !validUtf8(text)) return false;
    const char* value = text.c_str();
    return d.message_iter_append_basic(it, type, &value) != 0;
}

bool appendValue(const LibDBus& d, DBusMessageIter* it, const DBusValue& value) {
    switch (value.kind) {
        case DBusValue::Kind::kString: return appendString(d, it, DBUS_TYPE_STRING, value.text);
        case DBusValue::Kind::kObjectPath: return appendString(d, it, DBUS_TYPE_OBJECT_PATH, value.text);
        case DBusValue::Kind::kUnixFd: {
            const int fd = value.fd;
            return d.message_iter_append_basic(it, DBUS_TYPE_UNIX_FD, &fd) != 0;
        }
        case DBusValue::Kind::kStringMap: {
            DBusMessageIter array;
            if (!d.message_iter_open_container(it, DBUS_TYPE_ARRAY, "{ss}", &array)) return false;
            for (const auto& [key, text] : value.entries) {
                DBusMessageIter entry;
                if (!d.message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) {
                    d.message_iter_abandon_container(it, &array);
                    return false;
                }
                if (!appendString(d, &entry, DBUS_TYPE_STRING, key) || !appendString(d, &entry, DBUS_TYPE_STRING, text)) {
                    d.message_iter_abandon_container(&array, &entry);
                    d.message_iter_abandon_container(it, &array);
                    return false;
                }
                if (!d.message_iter_close_container(&array, &entry)) {
                    d.message_iter_abandon_container(it, &array);
                    return false;
                }
            }
            return d.message_iter_close_container(it, &array) != 0;
        }
        case DBusValue::Kind::kArray:
        case DBusValue::Kind::kOther: return false;  // never sent
    }
    return false;
}

DBusValue readValue(const LibDBus& d, DBusMessageIter* it, int depth) {
    DBusValue value;
    const int type = d.message_iter_get_arg_type(it);
    if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
        const char* text = nullptr;
        d.message_iter_get_basic(it, &text);
        value.kind = type == DBUS_TYPE_STRING ? DBusValue::Kind::kString : DBusValue::Kind::kObjectPath;
        value.text = text ? text : "";
    } else if ((type == DBUS_TYPE_VARIANT || type == DBUS_TYPE_ARRAY) && depth < kMaximumDepth) {
        DBusMessageIter inner;
        d.message_iter_recurse(it, &inner);
        if (type == DBUS_TYPE_VARIANT) return readValue(d, &inner, depth + 1);
        value.kind = DBusValue::Kind::kArray;
        while (d.message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
            value.items.push_back(readValue(d, &inner, depth + 1));
            d.message_iter_next(&inner);
        }
    }
    return value;
}

// The reply to message, waited for at most timeoutMs; null with the error
// when none came. dbus_connection_send_with_reply_and_block would wait
// without bound while the connection is being authenticated (a bus that
// accepted the connection and stalled), so the layer sends and waits
// itself: reading and dispatching in slices until the reply has come or
// the time is up.
DBusMessage* wait(const LibDBus& d, DBusConnection* c, DBusMessage* message, int timeoutMs, DBusFailure& error) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    DBusPendingCall* pending = nullptr;
    if (!d.connection_send_with_reply(c, message, &pending, timeoutMs)) {
        error = DBusFailure{"org.freedesktop.DBus.Error.NoMemory", "the call cannot be sent"};
        return nullptr;
    }
    if (!pending) {
        error = DBusFailure{kDBusErrorDisconnected, "the connection is closed"};
        return nullptr;
    }
    bool connected = true;
    while (!d.pending_call_get_completed(pending)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !connected) break;
        connected = d.connection_read_write(c, static_cast<int>(left < 100 ? left : 100)) != 0;
        while (d.connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
        }
    }
    DBusMessage* reply = d.pending_call_get_completed(pending) ? d.pending_call_steal_reply(pending) : nullptr;
    if (!reply) {
        d.pending_call_cancel(pending);
        error = connected ? DBusFailure{kDBusErrorNoReply, "no reply within the time given"}
                          : DBusFailure{kDBusErrorDisconnected, "the connection was lost"};
    }
    d.pending_call_unref(pending);
    return reply;
}

class LibDBusLayer final : public DBusApi {
public:
    DBusConnectionHandle openSystemBus(DBusFailure& error) override {
        const LibDBus& d = entries();
        if (!d.ready) {
            error = DBusFailure{kDBusErrorNoServer, "libdbus-1.so.3 cannot be loaded"};
            return 0;
        }
        const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (!address || !*address) address = kDefaultSystemBus;
        Error failure(d);
        DBusConnection* c = d.connection_open_private(address, failure.get());
        if (!c) {
            failure.copyTo(error);
            if (error.name.empty()) error.name = kDBusErrorNoServer;
            return 0;
        }
        d.connection_set_exit_on_disconnect(c, FALSE);
        return reinterpret_cast<DBusConnectionHandle>(c);
    }

    void close(DBusConnectionHandle c) override {
        const LibDBus& d = entries();
        if (!d.ready || !c) return;
        d.connection_close(conn(c));
        d.connection_unref(conn(c));
    }

    bool canSendUnixFd(DBusConnectionHandle c) override {
        const LibDBus& d = entries();
        return d.ready && c && d.connection_can_send_type(conn(c), DBUS_TYPE_UNIX_FD) != 0;
    }

    bool call(DBusConnectionHandle c, const char* destination, const char* path, const char* interfaceName,
              const char* method, const std::vector<DBusValue>& arguments, int timeoutMs,
              std::vector<DBusValue>& reply, DBusFailure& error) override {
        reply.clear();
        error = DBusFailure{};
        const LibDBus& d = entries();
        if (!d.ready || !c || !destination || !path || !interfaceName || !method) {
            error = DBusFailure{kDBusErrorDisconnected, "no connection"};
            return false;
        }
        if (!validObjectPath(path)) {
            error = DBusFailure{kDBusErrorInvalidArgs, "no object path"};
            return false;
        }
        DBusMessage* message = d.message_new_method_call(destination, path, interfaceName, method);
        if (!message) {
            error = DBusFailure{"org.freedesktop.DBus.Error.NoMemory", "the call cannot be made"};
            return false;
        }
        DBusMessageIter it;
        d.message_iter_init_append(message, &it);
        for (const DBusValue& argument : arguments)
            if (!appendValue(d, &it, argument)) {
                d.message_unref(message);
                error = DBusFailure{kDBusErrorInvalidArgs, "an argument cannot be sent"};
                return false;
            }
        DBusMessage* answer = wait(d, conn(c), message, timeoutMs > 0 ? timeoutMs : 1, error);
        d.message_unref(message);
        if (!answer) return false;
        struct Unref {
            const LibDBus& d;
            DBusMessage* m;
            ~Unref() { d.message_unref(m); }
        } release{d, answer};
        Error failure(d);
        if (d.set_error_from_message(failure.get(), answer)) {
            failure.copyTo(error);
            return false;
        }
        DBusMessageIter read;
        if (d.message_iter_init(answer, &read)) {
            do {
                reply.push_back(readValue(d, &read, 0));
            } while (d.message_iter_next(&read));
        }
        return true;
    }
};

}  // namespace

DBusApi& libdbusLayer() {
    static LibDBusLayer* const layer = new LibDBusLayer;
    return *layer;
}

}  // namespace ov::platform
