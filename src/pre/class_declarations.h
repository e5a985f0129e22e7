// Class, namespace, using and typedef declarations: they fill the name table
// and have their bodies parsed with the right scope and member access.
#pragma once

#include "name_table.h"
#include "tokens.h"

// What the last file left dropped.
void classes_reset_for_file();

// After a class key: the current code after the specifier; *entry_out gets the class.
TokenCode decl_parse_class_specifier(SymbolEntry** entry_out, TokenCode key, bool is_template);
// After namespace / using / typedef.
TokenCode decl_parse_namespace();
TokenCode decl_parse_using();
TokenCode decl_parse_typedef();
