// Round trip of the reader over the C++20 library and the GNU Objective-C
// run-time's headers, with classes that hold and call C++.
#include <bits/stdc++.h>
#include <objc/Object.h>
#include <objc/runtime.h>

namespace geo {
template <class T> struct Box { T w, h; T area() const { return w * h; } };
}

__attribute__((objc_root_class))
@interface Root { Class isa; }
+ (id)new;
@end

@interface Store : Root {
  std::vector<std::string> *names;
}
- (void)add:(const std::string &)name;
- (std::size_t)count;
- (geo::Box<int>)box:(int)side;
@end

@implementation Root
+ (id)new { return class_createInstance(self, 0); }
@end

@implementation Store
- (void)add:(const std::string &)name {
  if (!names) names = new std::vector<std::string>;
  names->push_back(name);
  std::sort(names->begin(), names->end(), [](const auto &a, const auto &b) { return a < b; });
}
- (std::size_t)count { return names ? names->size() : 0; }
- (geo::Box<int>)box:(int)side { return geo::Box<int>{side, side}; }
@end

int main() {
  Store *s = [Store new];
  [s add:"b"];
  [s add:std::string("a")];
  std::map<int, int> m{{1, 2}};
  return [s count] == 2 && [s box:3].area() == 9 && m.at(1) == 2 ? 0 : 1;
}
