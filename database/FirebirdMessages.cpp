#include "database/internal/FirebirdMessages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/text/Errors.h"

namespace vorn::firebird {
namespace {

// Character set OCTETS: bytes rather than text, padded with NUL bytes.
constexpr unsigned kOctetsCharSet = 1;

// Firebird marks the nullable flavour of a type by its lowest bit: every
// type code is even, and the code one above it is the same type with a null
// indicator.
constexpr unsigned Nullable(unsigned type) {
    return type + 1;
}
constexpr unsigned WithoutNullable(unsigned type) {
    return type & ~1u;
}

// Declares field `index` of a message being built as a nullable `type` of
// `length` bytes, without subtype or scale.
void Declare(Firebird::IMetadataBuilder* builder, ThrowStatusWrapper* status, unsigned index,
             unsigned type, unsigned length) {
    builder->setType(status, index, Nullable(type));
    builder->setSubType(status, index, 0);
    builder->setScale(status, index, 0);
    builder->setLength(status, index, length);
}

// What field `index` of the declared output becomes. Numbers come as a 64-bit
// integer when they have no decimals and as a double otherwise, whatever
// their declared type; text comes as the connection's character set delivers
// it; anything else as the text the server writes for it.
Column DescribeColumn(Firebird::IMessageMetadata* declared, Firebird::IMetadataBuilder* builder,
                      ThrowStatusWrapper* status, unsigned index) {
    Column column;
    const unsigned type = WithoutNullable(declared->getType(status, index));
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        column.kind = declared->getScale(status, index) == 0 ? FirebirdValue::Kind::Integer
                                                             : FirebirdValue::Kind::Float;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        column.kind = FirebirdValue::Kind::Float;
        break;
    case SQL_NULL:
        column.kind = FirebirdValue::Kind::Null;
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        column.kind = FirebirdValue::Kind::Text;
        column.type = type;
        column.blankPadded =
            type == SQL_TEXT && declared->getCharSet(status, index) != kOctetsCharSet;
        break;
    case SQL_BLOB:
        // Fetched as its id and read apart, as far as is needed: coerced to
        // a text, a blob longer than the longest text fails the whole fetch.
        column.kind = FirebirdValue::Kind::Text;
        column.blob = true;
        break;
    default:
        // Dates, times, booleans.
        column.kind = FirebirdValue::Kind::Text;
        column.type = SQL_VARYING;
        Declare(builder, status, index, SQL_VARYING, 32765);
        break;
    }
    if (column.kind == FirebirdValue::Kind::Integer)
        Declare(builder, status, index, SQL_INT64, sizeof(std::int64_t));
    else if (column.kind == FirebirdValue::Kind::Float)
        Declare(builder, status, index, SQL_DOUBLE, sizeof(double));
    return column;
}

// The first kBlobBytesRead bytes of blob `id`. A text blob comes in the
// connection's character set: the server converts it as it would a text.
std::string ReadBlobStart(const BlobSource& blobs, ThrowStatusWrapper* status, ISC_QUAD id) {
    Ref<Firebird::IBlob> blob(
        blobs.attachment->openBlob(status, blobs.transaction, &id, 0, nullptr));
    std::string bytes(kBlobBytesRead, '\0');
    std::size_t read = 0;
    // A segment longer than what is left comes in parts (RESULT_SEGMENT);
    // the end of the blob is RESULT_NO_DATA.
    while (read < bytes.size()) {
        unsigned length = 0;
        const int result = blob->getSegment(status, static_cast<unsigned>(bytes.size() - read),
                                            bytes.data() + read, &length);
        read += length;
        if (result == IStatus::RESULT_NO_DATA)
            break;
    }
    bytes.resize(read);
    blob.ReleaseThrough([&](Firebird::IBlob* open) { open->close(status); });
    return bytes;
}

// One column's value out of a fetched row.
FirebirdValue ReadValue(const Column& column, const std::vector<unsigned char>& row,
                        const BlobSource& blobs, ThrowStatusWrapper* status) {
    FirebirdValue value;
    std::int16_t null = 0;
    std::memcpy(&null, &row[column.nullOffset], sizeof null);
    if (null != 0)
        return value;
    value.kind = column.kind;
    const unsigned char* const data = &row[column.offset];
    if (column.blob) {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        value.bytes = ReadBlobStart(blobs, status, id);
        return value;
    }
    switch (column.kind) {
    case FirebirdValue::Kind::Integer:
        std::memcpy(&value.integer, data, sizeof value.integer);
        break;
    case FirebirdValue::Kind::Float:
        std::memcpy(&value.floating, data, sizeof value.floating);
        break;
    case FirebirdValue::Kind::Text:
        if (column.type == SQL_VARYING) {
            std::uint16_t length = 0;
            std::memcpy(&length, data, sizeof length);
            length = static_cast<std::uint16_t>(std::min<unsigned>(length, column.length));
            value.bytes.assign(reinterpret_cast<const char*>(data) + sizeof length, length);
        } else {
            value.bytes.assign(reinterpret_cast<const char*>(data), column.length);
        }
        // The server pads a char value with blanks to its declared length.
        // They are no part of the value (Firebird ignores them when it
        // compares), and a code "123" padded to ten bytes is still 123.
        if (column.blankPadded)
            value.bytes.erase(value.bytes.find_last_not_of(' ') + 1);
        break;
    case FirebirdValue::Kind::Null:
        break;
    }
    return value;
}

} // namespace

// The input message of a prepared statement with `parameters` in it, each
// sent as a nullable 64-bit integer.
Message BindIntegers(Firebird::IStatement* prepared, ThrowStatusWrapper* status,
                     const std::vector<std::int64_t>& parameters) {
    Ref<Firebird::IMessageMetadata> declared(prepared->getInputMetadata(status));
    const unsigned count = declared->getCount(status);
    if (count != parameters.size())
        throw DatabaseError("The statement has " + std::to_string(count) + " parameters where " +
                            std::to_string(parameters.size()) + " were expected");
    Message input;
    if (count == 0)
        return input;
    Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(status));
    for (unsigned i = 0; i < count; ++i)
        Declare(builder.get(), status, i, SQL_INT64, sizeof(std::int64_t));
    input.metadata.Reset(builder->getMetadata(status));
    input.buffer.assign(input.metadata->getMessageLength(status), 0);
    for (unsigned i = 0; i < count; ++i) {
        const std::int16_t null = 0;
        std::memcpy(&input.buffer[input.metadata->getNullOffset(status, i)], &null, sizeof null);
        std::memcpy(&input.buffer[input.metadata->getOffset(status, i)], &parameters[i],
                    sizeof parameters[i]);
    }
    return input;
}

Output DescribeOutput(Firebird::IStatement* prepared, ThrowStatusWrapper* status) {
    Ref<Firebird::IMessageMetadata> declared(prepared->getOutputMetadata(status));
    const unsigned count = declared->getCount(status);
    Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(status));
    Output output;
    for (unsigned i = 0; i < count; ++i)
        output.columns.push_back(DescribeColumn(declared.get(), builder.get(), status, i));
    output.message.metadata.Reset(builder->getMetadata(status));
    Firebird::IMessageMetadata* const metadata = output.message.metadata.get();
    for (unsigned i = 0; i < count; ++i) {
        output.columns[i].offset = metadata->getOffset(status, i);
        output.columns[i].nullOffset = metadata->getNullOffset(status, i);
        output.columns[i].length = metadata->getLength(status, i);
    }
    output.message.buffer.assign(metadata->getMessageLength(status), 0);
    return output;
}

std::vector<FirebirdValue> ReadRow(const std::vector<Column>& columns,
                                   const std::vector<unsigned char>& row, const BlobSource& blobs,
                                   ThrowStatusWrapper* status) {
    std::vector<FirebirdValue> values;
    values.reserve(columns.size());
    for (const Column& column : columns)
        values.push_back(ReadValue(column, row, blobs, status));
    return values;
}

} // namespace vorn::firebird
