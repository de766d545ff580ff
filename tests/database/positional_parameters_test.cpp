// Named statement parameters turned into Firebird's positional ones.
#include "database/FirebirdConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaseName.h"

namespace vorn {
namespace {

// One row of the table: a statement as written with named parameters, and the two results expected
// from converting it. The text and the name list belong together, since the place of a name in the
// list is the only link back to its question mark.
struct StatementCase {
    const char* description;
    std::string sql;
    std::string expectedSql;
    // One entry for each question mark in expectedSql, from left to right. Repeats are kept: ":A +
    // :b + :a" gives A, B, A, so a value is needed at all three positions. A question mark already
    // in the text takes an entry too; without it, B in "a=? and b=:B" would move to the first
    // position.
    std::vector<std::string> expectedNames;
};

class PositionalParametersTest : public ::testing::TestWithParam<StatementCase> {};

// Works on text alone, with no attachment or server. Both results are compared whole, so a changed
// blank or line break, a merged repeat or a swapped name fails the case.
TEST_P(PositionalParametersTest, ReplacesNamesOutsideLiteralsAndComments) {
    const StatementCase& c = GetParam();
    const PositionalStatement statement = ToPositionalParameters(c.sql);
    EXPECT_EQ(statement.sql, c.expectedSql) << c.description;
    EXPECT_EQ(statement.parameterNames, c.expectedNames) << c.description;
}

// The quoting cases carry a later parameter to show where the scan resumes. Were q'{it's :A}' read
// as a plain literal, it would end after "it", and :A would be replaced. Were the q of seq'a:B'
// taken for a q-string, its delimiter would be "a", no closing a' would follow, and :C would be
// left as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, PositionalParametersTest,
    ::testing::Values(
        StatementCase{"the stock query",
                      "SELECT\nCODIGO,NOME,SALDO_ATU\nFROM ACADPROD\nWHERE CODIGO=:CODIGO",
                      "SELECT\nCODIGO,NOME,SALDO_ATU\nFROM ACADPROD\nWHERE CODIGO=?",
                      {"CODIGO"}},
        StatementCase{
            "no parameters", "SELECT 1 FROM RDB$DATABASE", "SELECT 1 FROM RDB$DATABASE", {}},
        StatementCase{
            "name in lower case is upper-cased", "WHERE a=:codigo", "WHERE a=?", {"CODIGO"}},
        StatementCase{
            "same name twice gives two positions", ":A + :b + :a", "? + ? + ?", {"A", "B", "A"}},
        StatementCase{"name ends at a non-name character",
                      "(:P1),:p_2$+:3x",
                      "(?),?+?",
                      {"P1", "P_2$", "3X"}},
        StatementCase{"existing question mark is an unnamed parameter",
                      "a=? and b=:B",
                      "a=? and b=?",
                      {"", "B"}},
        StatementCase{"colon in a string literal", "x=':A' and y=:B", "x=':A' and y=?", {"B"}},
        StatementCase{
            "doubled quote inside a literal", "x='it''s :A' || :B", "x='it''s :A' || ?", {"B"}},
        StatementCase{"colon in a quoted identifier",
                      "select \"a:B\" from t where c=:C",
                      "select \"a:B\" from t where c=?",
                      {"C"}},
        StatementCase{"line comment", "a=:A -- :B\nand c=:C", "a=? -- :B\nand c=?", {"A", "C"}},
        StatementCase{"block comment", "a=/* :B */:A", "a=/* :B */?", {"A"}},
        StatementCase{
            "q-string with brackets", "x=q'{it's :A}' and y=:B", "x=q'{it's :A}' and y=?", {"B"}},
        StatementCase{"q-string with a plain delimiter", "x=Q'!:A!' , :B", "x=Q'!:A!' , ?", {"B"}},
        StatementCase{"q inside a name is not a q-string", "seq'a:B' :C", "seq'a:B' ?", {"C"}},
        StatementCase{"lone colon stays", "a : b :", "a : b :", {}},
        StatementCase{
            "unterminated literal copied to the end", "a=:A and b=':B", "a=? and b=':B", {"A"}},
        StatementCase{"unterminated comment copied to the end", ":A /* :B", "? /* :B", {"A"}}),
    test::CaseName());

} // namespace
} // namespace vorn
