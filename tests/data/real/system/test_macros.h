// Macros of a header found through -isystem that write the heads of the
// functions their callers define, as a test framework's TEST does: gcc -E
// writes a line marker wherever the expansion passes from the header's text
// to an argument's and back, inside the names of those functions too.
#pragma once

struct TestBase {
    static TestBase* first;
    TestBase* next;
    TestBase() : next(first) { first = this; }
    virtual ~TestBase() {}
    virtual void TestBody() = 0;
};
inline TestBase* TestBase::first = nullptr;

#define TEST(a, b)                                        \
    class a##_##b##_Test : public TestBase {              \
        void TestBody() override;                         \
    };                                                    \
    static a##_##b##_Test a##_##b##_Test_instance;        \
    void a##_##b##_Test::TestBody()

#define DEFINE_RUN(C) void C::run()
#define DEFINE_METHOD(C, M) int C::M(int x)
#define DEFINE_DESTRUCTOR(C) C::~C()
#define DEFINE_EQUALS(C) bool C::operator==(const C& other) const
#define DEFINE_GET(C) template <class T> T C<T>::get() const
