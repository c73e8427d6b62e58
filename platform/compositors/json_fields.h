// Reading the fields of a compositor's JSON reply, which may lack any of
// them or give them in another type: each reader asks for what it wants
// and gets a plain answer where it is not there.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_JSON_FIELDS_H
#define WINSEEK_PLATFORM_COMPOSITORS_JSON_FIELDS_H

#include <stddef.h>

#include <rapidjson/document.h>

#include "platform/compositors/window_list.h"

// RapidJSON allocates with malloc and realloc directly, and uses what
// they hand back unchecked: at the run's memory cap, NULL. Every
// allocation of a reply's parse goes through this instead, which asks the
// run's new-handler, as operator new does, and that ends the run with its
// line where memory has run out.
struct CheckedAllocator {
	static const bool kNeedFree = true;
	void *Malloc(size_t size);
	void *Realloc(void *original, size_t originalSize, size_t newSize);
	static void Free(void *p);
	bool operator==(const CheckedAllocator &) const { return true; }
	bool operator!=(const CheckedAllocator &) const { return false; }
};

typedef rapidjson::GenericDocument<rapidjson::UTF8<>,
    rapidjson::MemoryPoolAllocator<CheckedAllocator>, CheckedAllocator>
    JsonDocument;
typedef JsonDocument::ValueType JsonValue;

// NULL where value is no object or has no such field.
const JsonValue *field(const JsonValue &value, const char *name);
bool isString(const JsonValue *value, const char *text);
// Whether both are strings, and the same: never a comparison of anything
// else, which would go as deep as a peer nests it.
bool sameString(const JsonValue *a, const JsonValue *b);
// 0 where the field is missing or no number.
double numberField(const JsonValue &value, const char *name);
bool trueField(const JsonValue &value, const char *name);
// Whether value has a title, kept as the list keeps one.
bool titleField(const JsonValue &value, const char *name, std::string *title);
// A compositor's id for a window, a whole number or a string, as text;
// "" where there is none.
std::string idField(const JsonValue &value, const char *name);
// The title, or "" where there is none.
std::string titleOf(const JsonValue &value, const char *name);

// Parses a whole reply without recursion, however deep it nests; false
// where it is not JSON. Nothing that reads a reply may recurse into it
// either: RapidJSON's comparisons, copies and writers do.
bool parseReply(JsonDocument *document, const char *json, size_t length);

#endif
