// Objective-C class heads and methods: @interface, @class and
// @implementation heads (name, category, protocols, superclass, instance
// variables), the method groups up to @end, and each method's display name
// (`-[Shape moveTo:]`). A method defined in an @implementation has its body
// instrumented; one with a body elsewhere is copied without probes.
#pragma once

#include "name_table.h"
#include "tokens.h"

// The dispatcher's rows for @interface, @class, @implementation, @end and a
// lone "@" (`@ interface`): the current code after them. The section is set
// around the head, the declaration flags cleared after it.
TokenCode decl_objc_at_keyword(TokenCode code);
// After @interface, @class or @implementation: the head and its method
// groups; *entry_out gets the class. The current code at the end.
TokenCode decl_parse_objc_class_head(SymbolEntry** entry_out, TokenCode code);
// From the "+" or "-" of the first method group: KW_AT_END (consumed) or TOK_EOF.
TokenCode decl_parse_objc_method_list(TokenCode code);
// From the first word of a method's selector: the current code after the method.
TokenCode decl_analyse_objc_method(TokenCode code);
