/*
 * Gives the connection form's Tab order and picks the control that first takes the focus.
 * StartingFocus walks the order given and considers only the four detail boxes that DetailOf maps.
 * When none of them is enabled and empty, it falls back in a fixed order.
 */
#include "connection/form_focus.h"

#include <optional>

namespace kv {

namespace {

// Only these four controls hold detail text; the entry list, proxy rows, check box and buttons
// give nothing, so the walk never picks them.
std::optional<DetailField> DetailOf(FormControl control) {
  switch (control) {
    case FormControl::kUserName:
      return DetailField::kUserName;
    case FormControl::kPassword:
      return DetailField::kPassword;
    case FormControl::kDomain:
      return DetailField::kDomain;
    case FormControl::kPhoneNumber:
      return DetailField::kPhoneNumber;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<FormControl> TabOrder(bool options_shown) {
  // With options hidden, the rows under the window's edge stay out of the order.
  if (!options_shown) {
    return {FormControl::kUserName, FormControl::kPassword, FormControl::kAutoUpdate,
            FormControl::kAction,   FormControl::kClose,    FormControl::kOptions};
  }
  return {FormControl::kPhoneEntry,  FormControl::kUserName,  FormControl::kPassword,
          FormControl::kDomain,      FormControl::kPhoneNumber, FormControl::kProxyServer,
          FormControl::kProxyPort,   FormControl::kAutoUpdate, FormControl::kAction,
          FormControl::kClose,       FormControl::kOptions};
}

FormControl StartingFocus(ConnectionView& view, const std::vector<FormControl>& order) {
  for (const FormControl control : order) {
    const std::optional<DetailField> field = DetailOf(control);
    // Example: with options hidden, a filled user name and an empty password give the password
    // box.
    if (field && view.IsEnabled(control) && view.DetailText(*field).empty()) return control;
  }
  if (view.IsEnabled(FormControl::kPassword)) return FormControl::kPassword;
  // Close is the last fallback and is returned without checking whether it is enabled.
  if (view.IsEnabled(FormControl::kAction)) return FormControl::kAction;
  return FormControl::kClose;
}

}  // namespace kv
