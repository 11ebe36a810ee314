#pragma once
// The kinds of value the settings tables hold.

namespace wk {

enum class ValueKind {
    Shown,  // no stored value: a control's text the dump shows
    Bool,
    Integer,
    Float,
    String,
    Bytes,  // a scrambled password, the control holds it typed
};

// Whether a dump shows the value: as stored, or as its control shows it.
enum class Dumped { No, Stored, ControlText };

}  // namespace wk
