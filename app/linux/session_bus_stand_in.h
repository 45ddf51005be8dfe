#ifndef KV_APP_LINUX_SESSION_BUS_STAND_IN_H_
#define KV_APP_LINUX_SESSION_BUS_STAND_IN_H_

namespace kv {

// Qt's accessibility bridge asks the session bus for the accessibility bus
// the first time a widget reports a change. With no session bus named in the
// environment, libdbus would start one for the X display (dbus-launch and a
// bus daemon that outlive the launcher): a cost on every such start and
// processes the user never asked for. While held, a stand-in names an
// address nobody listens on, so the bridge finds no bus instead; a named
// session bus is left alone.
class SessionBusStandIn {
 public:
  SessionBusStandIn();
  ~SessionBusStandIn() { Release(); }
  SessionBusStandIn(const SessionBusStandIn&) = delete;
  SessionBusStandIn& operator=(const SessionBusStandIn&) = delete;

  // Gives the environment back as it was: call it before a program is
  // started, so the client gets the launcher's environment unchanged.
  void Release();

 private:
  bool named_ = false;
};

}  // namespace kv

#endif  // KV_APP_LINUX_SESSION_BUS_STAND_IN_H_
