// The per-function driver and the object writer: with line-number records
// on, the writer learns the function's first source line at its start
// offset, the line of each return, and the end of the function at the
// offset where its last epilog begins.
#include <gtest/gtest.h>

#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class FunctionRecordsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        cg_frame_reset();
        cg_layout_reset();
    }
    void TearDown() override
    {
        cgcod.line_records = 0;
        leave_function();
        cg_frame_reset();
        cg_layout_reset();
        FunctionTest::TearDown();
    }

    std::vector<RecordedRef> lines() const
    {
        std::vector<RecordedRef> v;
        for (const RecordedRef &r : rec.refs)
            if (r.kind == RecordedRef::line)
                v.push_back(r);
        return v;
    }
};

TEST_F(FunctionRecordsTest, StartReturnAndEndLines)
{
    static int file;
    TypeNode tvoid{};
    tvoid.ty = ty_void;
    ftype.next = &tvoid;
    BasicBlock ret{};
    ret.kind = BK_ret;
    ret.pos.Slinnum = 12;
    ret.pos.Sfilptr = (SourceFile **)&file;
    finfo.first_block = &ret;
    finfo.body_start = ret.pos;
    finfo.body_start.Slinnum = 10;
    finfo.body_end = ret.pos;
    finfo.body_end.Slinnum = 13;
    sym_func_table = finfo.locals;
    out_segments[SEG_code].offset = 0x40;
    cgcod.line_records = 1;
    cg_gen_function();
    std::vector<RecordedRef> v = lines();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].value2, 10u);
    EXPECT_EQ(v[0].offset, 0x40u);
    EXPECT_EQ(v[0].ptr, (const void *)&file);
    EXPECT_EQ(v[1].value2, 12u);   // the return's own record, before its RET
    EXPECT_EQ(v[1].offset, 0x40u);
    EXPECT_EQ(v[2].value2, 13u);
    EXPECT_EQ(v[2].offset, 0x40u);   // the epilog is the RET alone
    EXPECT_EQ(func->code_size, 1u);

    // Without line records the writer hears nothing.
    rec.clear();
    cgcod.line_records = 0;
    out_segments[SEG_code].offset = 0x80;
    cg_gen_function();
    EXPECT_TRUE(lines().empty());
    ftype.next = nullptr;
}

}  // namespace
