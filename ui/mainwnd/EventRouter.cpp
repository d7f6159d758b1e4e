/*
 * Sends an event to the first route whose event code matches and whose id range holds the sender,
 * so the order of Add calls settles overlaps.
 */
#include "ui/mainwnd/EventRouter.h"

#include <utility>

#include "ui/toolkit/EventArgs.h"

namespace velmora::ui {

void CEventRouter::Add(int eventId, int firstId, int lastId, std::string_view what, Handler handler) {
  m_routes.push_back(Route{eventId, firstId, lastId, what, std::move(handler)});
}

const CEventRouter::Route* CEventRouter::Find(int eventId, int senderId) const {
  for (const Route& route : m_routes) {
    if (route.eventId == eventId && senderId >= route.firstId && senderId <= route.lastId) {
      return &route;
    }
  }
  return nullptr;
}

bool CEventRouter::Dispatch(EventArgs& event) const {
  const Route* route = Find(event.id, event.idFrom);
  if (route == nullptr) return false;
  // Set before the call, so a handler can clear it again. With a range starting at 100, sender 105
  // arrives as index 5.
  event.handled = true;
  if (route->handler) route->handler(event.idFrom - route->firstId, event);
  return true;
}

}  // namespace velmora::ui
