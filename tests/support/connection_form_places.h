#ifndef KV_TESTS_SUPPORT_CONNECTION_FORM_PLACES_H_
#define KV_TESTS_SUPPORT_CONNECTION_FORM_PLACES_H_

// Where the sign-on form's controls belong, written down apart from the
// layout the views draw with, so that a view drawing them elsewhere fails.
namespace kv {

// A control's place in twips: name, left, top, width, height; a label
// sized to its text may grow to the left to fit the machine's font.
struct ControlPlace {
  const char* name;
  int left, top, width, height;
  bool sized_to_text = false;
};

inline constexpr ControlPlace kSignOnFormPlaces[] = {
    {"txtProxy(1)", 3615, 4110, 675, 315},
    {"txtProxy(0)", 3600, 3780, 3285, 315},
    {"chkAutoUpdate", 3600, 1890, 3225, 285},
    {"editPhoneNumber", 3600, 3120, 3285, 315},
    {"editDomain", 3600, 3450, 3285, 315},
    {"editPassword", 3600, 1560, 3285, 315},
    {"editUserName", 3600, 1230, 3285, 315},
    {"comboPhoneEntry", 3600, 2790, 3285, 315},
    {"lblProxy(1)", 2730, 4170, 855, 210, true},
    {"lblProxy(0)", 2475, 3840, 1095, 210, true},
    {"cmdAction", 3570, 2280, 2325, 330},
    {"Label1", 1920, 120, 3195, 465},
    {"Label2", 2250, 630, 4365, 495},
    {"Label3(0)", 2070, 1290, 1500, 255},
    {"Label3(1)", 2070, 1620, 1500, 255},
    {"cmdClose", 6060, 2280, 795, 330},
    {"cmdOptions", 1920, 2280, 1155, 330},
    {"Label3(2)", 2070, 2850, 1500, 255},
    {"staticNumber", 2070, 3180, 1500, 210, true},
    {"staticDomain", 2070, 3510, 1500, 210, true},
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_CONNECTION_FORM_PLACES_H_
