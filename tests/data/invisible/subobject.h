/* A helper type of the source that includes it, in an anonymous namespace. */
namespace {
struct Counter {
    int count = 0;
};
}  // namespace
