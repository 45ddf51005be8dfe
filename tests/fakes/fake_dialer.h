/*
 * A Dialer held in memory. Every method first goes through Call, which logs the call and may throw
 * a queued RunTimeError before any state changes. The entry-detail getters and setters act on the
 * entry named by current, found through Find. Dial defers to on_dial when it is set and otherwise
 * connects. HangUp returns to idle.
 */
#ifndef KV_TESTS_FAKES_FAKE_DIALER_H_
#define KV_TESTS_FAKES_FAKE_DIALER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "platform/dialer.h"

namespace kv {

// A dialer held in memory. Every call is logged by name (with its value
// for the setters); a test can make any named call raise, once per queued
// number, and decide what a dial does.
class FakeDialer : public Dialer {
 public:
  struct Entry {
    std::string name;
    std::string phone_number;
    std::string user_name;
    std::string password;
    std::string domain;
  };

  void SetEvents(DialerEvents* new_events) override { events = new_events; }

  void SetNotificationsEnabled(bool enabled) override {
    Call("SetNotificationsEnabled(" + std::string(enabled ? "true" : "false") + ")");
    notifications_enabled = enabled;
  }
  bool IsConnected() override {
    Call("IsConnected");
    return connected;
  }
  void SetAsynchronousDial(bool asynchronous) override {
    Call(std::string("SetAsynchronousDial(") + (asynchronous ? "true" : "false") + ")");
  }
  std::string Password() override { return Read("Password", &Entry::password); }
  void SetPassword(const std::string& value) override {
    Write("SetPassword", &Entry::password, value);
  }
  std::int32_t EntryCount() override {
    Call("EntryCount");
    return static_cast<std::int32_t>(entries.size());
  }
  std::string EntryName(std::int32_t index) override {
    Call("EntryName(" + std::to_string(index) + ")");
    // at() throws std::out_of_range for an index past the entries; the call has already been
    // logged by then.
    return entries.at(static_cast<std::size_t>(index)).name;
  }
  std::string CurrentEntry() override {
    Call("CurrentEntry");
    return current;
  }
  void SetCurrentEntry(const std::string& name) override {
    Call("SetCurrentEntry(" + name + ")");
    current = name;
  }
  std::string PhoneNumber() override { return Read("PhoneNumber", &Entry::phone_number); }
  void SetPhoneNumber(const std::string& value) override {
    Write("SetPhoneNumber", &Entry::phone_number, value);
  }
  std::int32_t ConnectionState() override {
    Call("ConnectionState");
    return state;
  }
  std::string Domain() override { return Read("Domain", &Entry::domain); }
  void SetDomain(const std::string& value) override { Write("SetDomain", &Entry::domain, value); }
  std::string UserName() override { return Read("UserName", &Entry::user_name); }
  void SetUserName(const std::string& value) override {
    Write("SetUserName", &Entry::user_name, value);
  }
  std::int32_t Dial() override {
    Call("Dial");
    // on_dial replaces the whole default: state and connected stay as they were, and its return
    // value becomes the dial result.
    if (on_dial) return on_dial();
    state = 1;
    connected = true;
    return 0;
  }
  void HangUp() override {
    Call("HangUp");
    state = kDialerIdle;
    connected = false;
  }

  // Names of the calls made, in order ("SetPassword(x)", "Dial", ...).
  std::vector<std::string> calls;
  // Error numbers to raise, per call name, first in first out.
  std::map<std::string, std::deque<int>> raise;
  std::vector<Entry> entries;
  std::string current;
  std::int32_t state = kDialerIdle;
  bool connected = false;
  bool notifications_enabled = false;
  std::function<std::int32_t()> on_dial;
  DialerEvents* events = nullptr;

  // Returns the first entry with that name, or nullptr; the pointer is valid only until entries
  // changes size.
  Entry* Find(const std::string& name) {
    for (Entry& entry : entries) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }

  // How many logged calls start with `prefix`.
  int CountCalls(const std::string& prefix) const {
    int count = 0;
    // rfind(prefix, 0) == 0 tests for a prefix, so "SetPassword" counts "SetPassword(x)".
    for (const std::string& call : calls) count += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }

 private:
  void Call(const std::string& logged) {
    calls.push_back(logged);
    // The name is the text before the first '(' or the whole text, so raise keys are bare names:
    // "SetPassword(x)" looks up "SetPassword".
    const std::string name = logged.substr(0, logged.find('('));
    auto it = raise.find(name);
    // A missing or empty queue raises nothing; each queued number is used once, in order.
    if (it != raise.end() && !it->second.empty()) {
      const int number = it->second.front();
      it->second.pop_front();
      throw RunTimeError(number, "dialer failure " + std::to_string(number));
    }
  }
  std::string Read(const std::string& name, std::string Entry::*field) {
    Call(name);
    const Entry* entry = Find(current);
    // When current names no entry, a read gives "" and a write is dropped, but both are still
    // logged.
    return entry ? entry->*field : std::string();
  }
  void Write(const std::string& name, std::string Entry::*field, const std::string& value) {
    Call(name + "(" + value + ")");
    if (Entry* entry = Find(current)) entry->*field = value;
  }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_DIALER_H_
