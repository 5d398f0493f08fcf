// SPDX-License-Identifier: GPL-3.0-or-later
// libdbus-1 loaded at run time, for the checker's two users of the accessibility bus: the
// focus follower (accessibility.cpp) and the in-place replacer (textreplace.cpp). Only the
// library's header is needed to build; without the library both stay idle. Owners for the
// library's objects, and a method call with a reply timeout. No Qt and no X11.
#pragma once

#include <dbus/dbus.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "main/sound/sharedlibrary.h"

namespace orthovig {

// The functions of libdbus-1 the checker uses, typed from the library's own header.
#define VIG_DBUS_FUNCTIONS(X)                                                              \
  X(dbus_threads_init_default) X(dbus_error_init) X(dbus_error_free)                       \
  X(dbus_connection_open_private) X(dbus_connection_close) X(dbus_connection_unref)         \
  X(dbus_bus_register) X(dbus_bus_add_match) X(dbus_connection_send_with_reply_and_block)  \
  X(dbus_connection_read_write) X(dbus_connection_pop_message)                              \
  X(dbus_connection_get_is_connected) X(dbus_connection_get_unix_fd)                        \
  X(dbus_message_new_method_call) X(dbus_message_append_args) X(dbus_message_unref)         \
  X(dbus_message_is_signal) X(dbus_message_get_sender) X(dbus_message_get_path)             \
  X(dbus_message_iter_init) X(dbus_message_iter_get_arg_type) X(dbus_message_iter_get_basic) \
  X(dbus_message_iter_next) X(dbus_error_is_set) X(dbus_message_iter_recurse)              \
  X(dbus_message_iter_init_append) X(dbus_message_iter_open_container)                     \
  X(dbus_message_iter_close_container) X(dbus_message_iter_append_basic)

struct DBusLibrary {
  SharedLibrary library;
#define VIG_DBUS_MEMBER(name) decltype(&::name) name = nullptr;
  VIG_DBUS_FUNCTIONS(VIG_DBUS_MEMBER)
#undef VIG_DBUS_MEMBER

  // False when libdbus-1 is missing or lacks a function.
  bool Load() {
    if (!library.Open("libdbus-1.so.3")) return false;
    bool ok = true;
#define VIG_DBUS_GET(name) ok = library.Get(#name, &name) && ok;
    VIG_DBUS_FUNCTIONS(VIG_DBUS_GET)
#undef VIG_DBUS_GET
    return ok && dbus_threads_init_default();
  }
};

// Owners of libdbus objects (the library outlives them all).
struct MessageUnref {
  const DBusLibrary* d;
  void operator()(DBusMessage* m) const { d->dbus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

struct ConnectionClose {
  const DBusLibrary* d;
  void operator()(DBusConnection* c) const {
    d->dbus_connection_close(c);
    d->dbus_connection_unref(c);
  }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionClose>;

// A DBusError freed with the object.
struct DBusErrorHolder {
  explicit DBusErrorHolder(const DBusLibrary& d) : d_(d) { d_.dbus_error_init(&e); }
  ~DBusErrorHolder() { d_.dbus_error_free(&e); }
  DBusErrorHolder(const DBusErrorHolder&) = delete;
  DBusErrorHolder& operator=(const DBusErrorHolder&) = delete;
  DBusError e;

 private:
  const DBusLibrary& d_;
};

// One argument of a method call: a string, a 32-bit integer, or a boolean in a variant.
struct DBusArg {
  enum Kind { kString, kInt32, kVariantBool } kind;
  const char* s = nullptr;
  dbus_int32_t i = 0;
  static DBusArg Str(const char* v) { return {kString, v, 0}; }
  static DBusArg Int(dbus_int32_t v) { return {kInt32, nullptr, v}; }
  static DBusArg VariantBool(bool v) { return {kVariantBool, nullptr, v ? 1 : 0}; }
};

// A private connection to the bus at address, registered on it; null when that fails.
ConnectionPtr DBusConnect(const DBusLibrary& d, const std::string& address);

// Calls method with args and waits at most timeoutMs for the reply; null on an error reply,
// a timeout or a lost connection.
MessagePtr DBusCall(const DBusLibrary& d, DBusConnection* conn, const char* dest,
                    const char* path, const char* iface, const char* method,
                    std::initializer_list<DBusArg> args, int timeoutMs);

// The first argument of reply when it has type `type` (a basic type), into *out. A variant
// is looked into.
bool DBusFirstArg(const DBusLibrary& d, DBusMessage* reply, int type, void* out);

// The session bus's address, or "" when this session has none.
std::string SessionBusAddress();

}  // namespace orthovig
