/* Round trip of the reader over the GNU Objective-C run-time's headers and
   the C library, with classes, categories, protocols and methods. */
#include <objc/Object.h>
#include <objc/NXConstStr.h>
#include <objc/Protocol.h>
#include <objc/message.h>
#include <objc/objc-exception.h>
#include <objc/objc-sync.h>
#include <objc/runtime.h>
#include <objc/thr.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

@protocol Drawable
- (void)draw;
@optional
+ (int)layers;
@end

@class Canvas, Brush;

__attribute__((objc_root_class))
@interface Root <Drawable> { Class isa; }
+ (id)new;
- (void)free;
- (void)draw;
@end

@interface Shape : Root {
@protected
  int w, h;
@private
  const char *label;
}
+ (id)withWidth:(int)width height:(int)height;
- (int)area;
- (void)log:(const char *)format, ...;
@end

@interface Shape (Drawing) <Drawable>
- (void)fill:(char)c times:(unsigned)n;
@end

@implementation Root
+ (id)new { return class_createInstance(self, 0); }
- (void)free { object_dispose(self); }
- (void)draw { }
@end

static int created;

@implementation Shape
+ (id)withWidth:(int)width height:(int)height {
  Shape *s = [self new];
  s->w = width;
  s->h = height;
  s->label = "shape";
  created++;
  return s;
}
- (int)area { return w * h > 0 ? w * h : -(w * h); }
- (void)log:(const char *)format, ... {
  (void)format;
  printf("%s %d\n", label, [self area]);
}
@end

@implementation Shape (Drawing)
- (void)fill:(char)c times:(unsigned)n {
  for (unsigned i = 0; i < n; ++i) putchar(c);
  if (n) putchar('\n');
}
@end

int main(void) {
  id s = [Shape withWidth:2 height:3];
  [s fill:'*' times:[s area]];
  [s log:"%d", 1];
  @try {
    @throw s;
  } @catch (id e) {
    printf("caught %d\n", e == s);
  } @finally {
    [s free];
  }
  @synchronized (nil) { created--; }
  SEL sel = @selector(area);
  return created == 0 && sel != 0 ? 0 : 1;
}
