// Function coverage of C++20: each instrumented function counts exactly its
// calls. Every definition starts on a line of its own, marked "// F" when it
// gets probes, "// none" when it must not (constant evaluation); each lambda
// inside a body starts on a line of its own, marked "// L".
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace shapes {

class Shape
{
public:
    explicit Shape(int id) : id_(id) { ++alive; } // F
    virtual ~Shape() { --alive; } // F
    virtual double area() const = 0;
    virtual const char* kind() const { return "shape"; } // F
    int id() const { return id_; } // F
    static int alive;

private:
    int id_;
};

int Shape::alive = 0;

class Circle : public Shape
{
public:
    Circle(int id, double r); // declared here, defined below
    ~Circle() override; // declared here, defined below
    double area() const override { return 3.0 * r_ * r_; } // F
    const char* kind() const override { return "circle"; } // F

private:
    double r_;
};

Circle::Circle(int id, double r) : Shape(id), r_(r) {} // F

Circle::~Circle() {} // F

class Square final : public Shape
{
public:
    Square(int id, double s) : Shape(id), s_(s) {} // F
    double area() const override { return s_ * s_; } // F

private:
    double s_;
};

namespace detail {
inline namespace v1 {
int scale(int v) { return v * 10; } // F
} // namespace v1
} // namespace detail

} // namespace shapes

namespace {
int hidden(int v) { return v + 1; } // F
} // namespace

template <class T>
T twice(T v) { return v + v; } // F

template <class T>
class Box
{
public:
    explicit Box(T v) : v_(std::move(v)) {} // F
    const T& get() const { return v_; } // F
    template <class U>
    Box<U> map(U (*f)(const T&)) const { return Box<U>(f(v_)); } // F

private:
    T v_;
};

static std::size_t length(const std::string& s) { return s.size(); } // F

struct Vec2
{
    int x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
    int operator[](int i) const { return i == 0 ? x : y; } // F
    explicit operator bool() const noexcept { return x != 0 || y != 0; } // F
    struct Norm
    {
        int of(const Vec2& v) const { return v.x * v.x + v.y * v.y; } // F
    };
};

Vec2 operator+(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; } // F

int describe(int v) { return v; } // F
int describe(double v) { return static_cast<int>(v * 2); } // F
int describe(const char* s) { return static_cast<int>(std::string(s).size()); } // F

constexpr int cube(int v) { return v * v * v; } // none
consteval int tenfold(int v) { return v * 10; } // none
constexpr auto add_one = [](int v) { return v + 1; }; // none
static_assert(cube(2) == 8 && tenfold(3) == 30 && add_one(1) == 2);

auto scale_by_three = [](int v) { return v * 3; }; // F

class Counter
{
public:
    int operator()(int step) { return total_ += step; } // F
    int total() const { return total_; } // F

private:
    int total_ = 0;
};

int checked(int v) // F
try {
    if (v < 0)
        throw std::invalid_argument("negative");
    return v;
} catch (const std::invalid_argument&) {
    return -1;
}

struct Guarded
{
    int value;
    explicit Guarded(int v); // defined below with a function-try-block
};

Guarded::Guarded(int v) try : value(checked(v)) { // F
    if (value < 0)
        throw std::runtime_error("bad");
    ++value;
} catch (const std::runtime_error&) {
    // the exception goes on to the caller
}

static int make_guarded(int v) { // F
    try {
        return Guarded(v).value;
    } catch (const std::exception&) {
        return 0;
    }
}

int main(int argc, char** argv) // F
{
    (void)argv;
    int total = 0;
    try {
        std::vector<std::unique_ptr<shapes::Shape>> all;
        all.push_back(std::make_unique<shapes::Circle>(1, 1.0));
        all.push_back(std::make_unique<shapes::Square>(2, 2.0));
        all.push_back(std::make_unique<shapes::Circle>(3, 2.0));
        double area = 0;
        for (const auto& s : all)
            area += s->area() + s->id();
        for (const auto& s : all)
            total += static_cast<int>(std::string(s->kind()).size());
        total += static_cast<int>(area);
        all.clear();
        total += shapes::detail::scale(2) + hidden(3);
        total += twice(4) + static_cast<int>(twice(1.5)) + twice(std::string("ab")).size();
        Box<int> bi(7);
        Box<std::string> bs(std::string("seven"));
        total += bi.get() + static_cast<int>(bs.get().size());
        total += static_cast<int>(bs.map<std::size_t>(length).get());
        Vec2 a{1, 2}, b{3, 4};
        Vec2 c = a + b;
        total += c[0] + c[1] + Vec2::Norm().of(c);
        total += c ? a.x : b.y;
        total += describe(1) + describe(2.5) + describe("three");
        total += scale_by_three(2);
        Counter counter;
        auto step = [&counter](int k) { // L
            return counter(k);
        };
        for (int i = 0; i < 3; i++)
            step(i);
        total += counter.total();
        constexpr int fixed = cube(3) + tenfold(1) + add_one(0);
        total += fixed + cube(argc);
        total += checked(5) + checked(-5);
        total += make_guarded(4) + make_guarded(-4);
        if (argc > 3)
            throw std::runtime_error("too many arguments");
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 2;
    }
    std::printf("total %d alive %d\n", total, shapes::Shape::alive);
    if (shapes::Shape::alive != 0)
        return 1;
    return 0;
}
