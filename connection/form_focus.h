#ifndef KV_CONNECTION_FORM_FOCUS_H_
#define KV_CONNECTION_FORM_FOCUS_H_

#include <vector>

#include "platform/ui/connection_view.h"

namespace kv {

// The controls the keyboard reaches, in Tab order. The connection entry,
// number, domain and proxy rows lie under the status panel and below the
// window's edge until Options enlarges the window, so they take the focus
// only once it has.
std::vector<FormControl> TabOrder(bool options_shown);

// Where the focus starts when the window opens: the first enabled detail box
// in `order` that is still empty, else the password box; when the boxes are
// locked (a call is up), the action button, else Close.
FormControl StartingFocus(ConnectionView& view, const std::vector<FormControl>& order);

}  // namespace kv

#endif  // KV_CONNECTION_FORM_FOCUS_H_
