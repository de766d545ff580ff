// Decoding the client's messages: the input message that carries a
// statement's parameters, and the output message a row is fetched into, read
// column by column. For the Firebird layer's own files only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/FirebirdValue.h"
#include "database/internal/FirebirdInterfaces.h"

namespace vorn::firebird {

// A message as the client lays it out: its description and a buffer for it.
struct Message {
    Ref<Firebird::IMessageMetadata> metadata; // null for a message of no fields
    std::vector<unsigned char> buffer;
};

// How far a blob is read: a name is shown as far as its 70th byte, and each
// Windows-1252 byte is at least one byte of UTF-8. Reading stops there,
// however long the blob.
inline constexpr unsigned kBlobBytesRead = 1024;

// How one output column is laid out in the fetched row.
struct Column {
    FirebirdValue::Kind kind = FirebirdValue::Kind::Null;
    unsigned type = 0;        // SQL_TEXT or SQL_VARYING for text
    bool blankPadded = false; // char text: the blanks at its end are padding
    bool blob = false;        // the row holds the blob's id; its text is read apart
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

struct Output {
    std::vector<Column> columns;
    Message message;
};

// The input message of a prepared statement with `parameters` in it, each
// sent as a nullable 64-bit integer. Throws DatabaseError when the statement
// takes another number of parameters.
[[nodiscard]] Message BindIntegers(Firebird::IStatement* prepared, ThrowStatusWrapper* status,
                                   const std::vector<std::int64_t>& parameters);

// The columns of a prepared statement and the output message they are
// fetched into.
[[nodiscard]] Output DescribeOutput(Firebird::IStatement* prepared, ThrowStatusWrapper* status);

// The attachment and transaction a row was fetched in, where its blobs are
// read.
struct BlobSource {
    Firebird::IAttachment* attachment = nullptr;
    Firebird::ITransaction* transaction = nullptr;
};

// The values of a row fetched into `row`; a blob's value is its first
// kBlobBytesRead bytes, as the connection's character set delivers them.
[[nodiscard]] std::vector<FirebirdValue> ReadRow(const std::vector<Column>& columns,
                                                 const std::vector<unsigned char>& row,
                                                 const BlobSource& blobs,
                                                 ThrowStatusWrapper* status);

} // namespace vorn::firebird
