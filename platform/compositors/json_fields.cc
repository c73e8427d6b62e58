/*
 * Supplies the memory for a RapidJSON parse and reads single fields out of the result. parseReply
 * fills a document; the readers that take a name then go through field, which turns a missing
 * member or a value that is no object into NULL, and each maps that NULL to its own plain answer.
 * Pointers from field point into the document, so they hold only while it lives unchanged.
 */
#include "platform/compositors/json_fields.h"

#include <stdlib.h>
#include <string.h>

#include <new>

// Every run sets a handler before it reads a peer, and the handler ends
// the run; a program that sets none (a fuzz target) stops here, as
// operator new would stop it.
static void
memoryRunsOut()
{
	std::new_handler handler = std::get_new_handler();
	if (handler == NULL)
		abort();
	handler();
}

// realloc of NULL is malloc.
void *
CheckedAllocator::Malloc(size_t size)
{
	return Realloc(NULL, 0, size);
}

void *
CheckedAllocator::Realloc(void *original, size_t, size_t newSize)
{
	// Settled before the loop, as realloc to size 0 may return NULL, which the loop would take for
	// memory run out.
	if (newSize == 0) {
		free(original);
		return NULL;
	}
	// A failed realloc leaves original intact, so if the handler returns, having freed something,
	// the same call can be tried again.
	for (;;) {
		void *p = realloc(original, newSize);
		if (p != NULL)
			return p;
		memoryRunsOut();
	}
}

void
CheckedAllocator::Free(void *p)
{
	free(p);
}

const JsonValue *
field(const JsonValue &value, const char *name)
{
	if (!value.IsObject())
		return NULL;
	JsonValue::ConstMemberIterator found = value.FindMember(name);
	return found != value.MemberEnd() ? &found->value : NULL;
}

bool
isString(const JsonValue *value, const char *text)
{
	return value != NULL && value->IsString() &&
	    value->GetStringLength() == strlen(text) &&
	    memcmp(value->GetString(), text, strlen(text)) == 0;
}

bool
sameString(const JsonValue *a, const JsonValue *b)
{
	return a != NULL && b != NULL && a->IsString() && b->IsString() &&
	    a->GetStringLength() == b->GetStringLength() &&
	    memcmp(a->GetString(), b->GetString(), a->GetStringLength()) == 0;
}

double
numberField(const JsonValue &value, const char *name)
{
	const JsonValue *number = field(value, name);
	return number != NULL && number->IsNumber() ? number->GetDouble() : 0;
}

bool
trueField(const JsonValue &value, const char *name)
{
	const JsonValue *flag = field(value, name);
	return flag != NULL && ((flag->IsBool() && flag->GetBool()) ||
	    (flag->IsNumber() && flag->GetDouble() != 0));
}

bool
titleField(const JsonValue &value, const char *name, std::string *title)
{
	const JsonValue *text = field(value, name);
	if (text == NULL || !text->IsString())
		return false;
	*title = keptTitle(text->GetString(), text->GetStringLength());
	// An empty title counts as none.
	return !title->empty();
}

std::string
idField(const JsonValue &value, const char *name)
{
	const JsonValue *id = field(value, name);
	if (id == NULL)
		return "";
	// Unsigned first, for ids above the int64 range; -1 falls to the next test, and 1.5 passes
	// neither and gives "".
	if (id->IsUint64())
		return std::to_string(id->GetUint64());
	if (id->IsInt64())
		return std::to_string(id->GetInt64());
	if (id->IsString())
		return std::string(id->GetString(), id->GetStringLength());
	return "";
}

std::string
titleOf(const JsonValue &value, const char *name)
{
	std::string title;
	titleField(value, name, &title);
	return title;
}

bool
parseReply(JsonDocument *document, const char *json, size_t length)
{
	document->Parse<rapidjson::kParseIterativeFlag>(json, length);
	return !document->HasParseError();
}
