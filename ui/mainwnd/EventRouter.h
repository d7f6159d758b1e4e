#pragma once
// CEventRouter: where a control's event goes. Each route is one row: an event code, a
// range of sender ids and the handler that takes it, called with the sender's offset in
// the range (the channel or band for ranges of base + index ids). The main window's
// table is built in one function (CUIEventHandler::BuildRoutes), so one look tells where
// a click goes; the router itself knows no widget and is tested on its own.

#include <functional>
#include <string_view>
#include <vector>

namespace velmora::ui {

struct EventArgs;

class CEventRouter {
 public:
  using Handler = std::function<void(int index, EventArgs& event)>;

  struct Route {
    int eventId = 0;
    int firstId = 0;
    int lastId = 0;
    std::string_view what;  ///< what the handler does, for people and tests
    Handler handler;
  };

  /// Adds a route for eventId from senders firstId..lastId (inclusive). Later routes
  /// never shadow earlier ones: the first matching row wins.
  void Add(int eventId, int firstId, int lastId, std::string_view what, Handler handler);

  /// The route of an event from sender id, or null when none matches.
  [[nodiscard]] const Route* Find(int eventId, int senderId) const;

  /// Calls the matching route's handler and marks the event handled. False (and the
  /// event left unhandled) when no route matches.
  bool Dispatch(EventArgs& event) const;

  [[nodiscard]] const std::vector<Route>& Routes() const { return m_routes; }

 private:
  std::vector<Route> m_routes;
};

}  // namespace velmora::ui
