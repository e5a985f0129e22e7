/* Test run-time header for instrumented sources.
 *
 * An instrumented file defines the mode macros (ZUB_FUNCTION, ZUB_DECISION,
 * ZUB_MULTICONDITION, ZUB_TIMING, ...), the definition block (ZUB_FN,
 * ZUB_TS, ZUB_FP, ZUB_F_SIZE, ...), includes this header, and then uses
 * ZUB_MODULE_HEAD before its code and ZUB_MODULE_TAIL after it. Every probe
 * counts into per-file arrays sized by the ZUB_*_SIZE definitions; every
 * constant index is checked while compiling, so a probe that names a counter
 * outside its array does not compile. The library (zubrt.c) writes the
 * counts of every registered file to its data file when the program ends.
 *
 * Braces: the probes that start a function, a handler body, a nested body, a
 * try block, a loop body or a jump statement open a block, and the matching
 * end probe closes it, so the user's own closing brace ends the inner block.
 *
 * Constant evaluation: a lambda is constexpr without the word whenever its
 * body allows it, and a lambda called in a constant expression (the argument
 * of a consteval constructor, as a compile-time checked format string is)
 * may hold probes. In C++ every probe counts, and calls the library, only
 * when the program runs (zub_live); during constant evaluation it does
 * nothing, so that such a lambda stays a constant expression.
 *
 * Silence: the instrumented file may be preprocessed once more without the
 * compiler's predefined macros (-undef) and then compiled as preprocessed
 * text. So the header tests no predefined macro but __cplusplus, besides
 * the preprocessor operators __has_builtin and __is_identifier, which stay.
 * The expansion of a probe then stands on the user's lines as if the user
 * had written it (gcc's preprocessor marks the tokens that come from this
 * system header, clang's does not), so every expansion draws no warning
 * from gcc or clang in any standard from C89 and C++98 on, under -Wall
 * -Wextra -pedantic and the stricter sets of tests/e2e/runtime_test.cpp: no
 * long long (the counter type is a typedef), no cast but to void and none
 * of a void expression, no comma after anything but a cast to void, no
 * literal 0 as a pointer, no declaration that another one repeats, no
 * attribute on a counter that is used. The header's own declarations may
 * use what those standards lack (long long, inline functions): it is a
 * system header.
 *
 * No system header is included: the instrumented text already holds the
 * user's own declarations, and a second declaration could clash with them.
 */
#ifndef ZUB_TEST_RUNTIME_H
#define ZUB_TEST_RUNTIME_H

#pragma GCC system_header

#ifdef __cplusplus
#define ZUB_EXTERN_C extern "C"
typedef bool zub_bool_t;
#else
#define ZUB_EXTERN_C
typedef int zub_bool_t;
#endif

typedef unsigned long long zub_counter_t;
typedef long long zub_stamp_t;

struct zub_rt_module {
    const char* source_id;
    const char* data_file;
    zub_stamp_t time_stamp;
    unsigned long checksum;
    unsigned long f_size, j_size, tf_size, c_size, time_size;
    zub_counter_t* f;
    zub_counter_t* j;
    zub_counter_t* tf; /* two per decision: [2n] true, [2n+1] false */
    zub_counter_t* c;
    zub_counter_t* time;
    struct zub_rt_module* next;
};

ZUB_EXTERN_C void zub_rt_register(struct zub_rt_module* module);
ZUB_EXTERN_C zub_bool_t zub_rt_multi(zub_counter_t* c, unsigned long c_size, unsigned long* row, int value,
                                     unsigned long base);
ZUB_EXTERN_C void zub_rt_time_enter(void);
ZUB_EXTERN_C void zub_rt_time_leave(zub_counter_t* slot);
ZUB_EXTERN_C void zub_rt_pragma_append(void);
ZUB_EXTERN_C void zub_rt_pragma_init(void);
ZUB_EXTERN_C void zub_rt_pragma_quit(void);
ZUB_EXTERN_C void zub_rt_pragma_testcase(const char* name);

/* A compile-time check at file scope in C and C++: the array size is
   negative when cond fails. Each name is declared once in a file. */
#define ZUB_CHECK(name, cond) extern char name[(cond) ? 1 : -1]

/* The index i, which must be a constant below n. */
#define ZUB_IDX(i, n) ((i) + 0 * sizeof(char[((i) >= 0 && (i) < (n)) ? 1 : -1]))

/* A counter step, or a call into the library, as an expression of type
   void: in C++ only when the program runs, where the compiler tells. */
#if defined(__cplusplus) && __cplusplus >= 201103L && defined(__has_builtin)
#if __has_builtin(__builtin_is_constant_evaluated)
#define ZUB_CONSTANT_AWARE
#endif
#endif
#ifdef ZUB_CONSTANT_AWARE
/* In a function of its own: g++ warns of the test written straight into a
   function that is no constexpr one. */
static inline constexpr bool zub_live() { return !__builtin_is_constant_evaluated(); }
#define ZUB_INC(x) ((void)(zub_live() ? ++(x) : 0))
#define ZUB_DEC(x) ((void)(zub_live() ? --(x) : 0))
#define ZUB_CALL(call) (zub_live() ? (call) : (void)0)
static inline constexpr zub_bool_t zub_multi(zub_counter_t* c, unsigned long c_size, unsigned long* row, int value,
                                             unsigned long base) {
    return zub_live() ? zub_rt_multi(c, c_size, row, value, base) : value != 0;
}
#define ZUB_MULTI zub_multi
#else
#define ZUB_INC(x) ((void)++(x))
#define ZUB_DEC(x) ((void)--(x))
#define ZUB_CALL(call) (call)
#define ZUB_MULTI zub_rt_multi
#endif

#define ZUB_F_AT(i) zub_F[ZUB_IDX(i, ZUB_F_SIZE)]
#define ZUB_J_AT(j) zub_J[ZUB_IDX(j, ZUB_J_SIZE)]
#define ZUB_J_STEP(j) ZUB_INC(ZUB_J_AT(j));

#ifdef ZUB_DECISION
#define ZUB_COUNT_J(j) ZUB_J_STEP(j)
#else
#define ZUB_COUNT_J(j)
#endif

#ifdef ZUB_TIMING
#define ZUB_TIME_ENTER() ZUB_CALL(zub_rt_time_enter());
#define ZUB_TIME_LEAVE(t) ZUB_CALL(zub_rt_time_leave(&zub_TIME[ZUB_IDX(t, ZUB_TIME_SIZE)]));
#else
#define ZUB_TIME_ENTER()
#define ZUB_TIME_LEAVE(t)
#endif

/* ---- head and tail ---------------------------------------------------- */

/* The counters of the file; the tail hands each array to the library, so
   every one is used. No pointer is kept of the head's argument. */
#define ZUB_MODULE_HEAD(timer)                                                                    \
    static zub_counter_t zub_F[ZUB_F_SIZE + 1];                                                   \
    static zub_counter_t zub_J[ZUB_J_SIZE + 1];                                                   \
    static zub_counter_t zub_TF[2 * ZUB_TF_SIZE + 2];                                             \
    static zub_counter_t zub_C[ZUB_C_SIZE + 1];                                                   \
    static zub_counter_t zub_TIME[ZUB_TIME_SIZE + 1];                                             \
    ZUB_CHECK(zub_head_check, sizeof(ZUB_FN) > 1 && sizeof(ZUB_FNBASE) > 1 &&                     \
                                  (0ul + ZUB_FID) == (((0ul + ZUB_TS) & 0xFFFul) |                \
                                                      (((0ul + ZUB_FNCRC) << 12) & 0xFFFFFFFFul)) && \
                                  (ZUB_TIME_SIZE == 0 || ZUB_TIME_SIZE == ZUB_F_SIZE));

/* The module is filled in when the program starts, so that its link to the
   next module needs no null pointer constant in an initializer. */
#define ZUB_MODULE_TAIL(id, data, ts, fp, nf, nj, ntf, nc, ntime)                                 \
    ZUB_CHECK(zub_tail_check, (nf) == ZUB_F_SIZE && (nj) == ZUB_J_SIZE && (ntf) == ZUB_TF_SIZE && \
                                  (nc) == ZUB_C_SIZE && (ntime) == ZUB_TIME_SIZE && (ts) == ZUB_TS && \
                                  (fp) == ZUB_FP && sizeof(id) == sizeof(ZUB_FN));                \
    static struct zub_rt_module zub_module;                                                       \
    __attribute__((constructor)) static void zub_module_register(void) {                          \
        zub_module.source_id = id;                                                                \
        zub_module.data_file = data;                                                              \
        zub_module.time_stamp = ts;                                                               \
        zub_module.checksum = fp;                                                                 \
        zub_module.f_size = nf;                                                                   \
        zub_module.j_size = nj;                                                                   \
        zub_module.tf_size = ntf;                                                                 \
        zub_module.c_size = nc;                                                                   \
        zub_module.time_size = ntime;                                                             \
        zub_module.f = zub_F;                                                                     \
        zub_module.j = zub_J;                                                                     \
        zub_module.tf = zub_TF;                                                                   \
        zub_module.c = zub_C;                                                                     \
        zub_module.time = zub_TIME;                                                               \
        zub_rt_register(&zub_module);                                                             \
    }

/* ---- function probes --------------------------------------------------- */

#define ZUB_FSTART(name, f) ZUB_INC(ZUB_F_AT(f)); ZUB_TIME_ENTER() {
#define ZUB_FEND(name, j, t) ZUB_COUNT_J(j) ZUB_TIME_LEAVE(t) }
#define ZUB_FEND_MAIN(name, j, t) ZUB_COUNT_J(j) ZUB_TIME_LEAVE(t) }
#define ZUB_FEND_NR }
#define ZUB_MAIN_START {
#define ZUB_MAIN_END }
#define ZUB_CTRCATCH_START(j) ZUB_J_STEP(j) {
#define ZUB_CTRCATCH_END(name, j) ZUB_J_STEP(j) }
#define ZUB_CTRCATCH_END_MAIN(name, j) ZUB_J_STEP(j) }
#define ZUB_CTRCATCH_END_NR }
/* Only a body that holds a multicondition probe gets it, so it is used. */
#define ZUB_MULTI_TMP unsigned long zub_mrow = 0;
#define ZUB_LAMBDA_MULTI_TMP

/* ---- statement probes -------------------------------------------------- */

/* A decision counts its value in the arms of a conditional, so that a
   constant condition (while (1), for (;;)) stays one that the compiler can
   fold: it still sees that the loop never ends (no -Wreturn-type after it).
   g++ folds no condition with a side effect, whatever its form.
   clang (14) emits both arms of a conditional unconditionally when each
   folds to a constant without side effects, and it folds them as constant
   evaluation would, where a guarded step does nothing: both counters would
   count. Its arms count unguarded; a decision inside a lambda that a constant
   expression calls does not compile with clang. clang is told by one of its
   preprocessor operators, which stays when the predefined macros are gone. */
#if defined(__is_identifier)
#define ZUB_ARM_INC(x) (void)++(x)
#else
#define ZUB_ARM_INC(x) ZUB_INC(x)
#endif
#define ZUB_TF_AT(n) zub_TF[2 * ZUB_IDX(n, ZUB_TF_SIZE)]
#define ZUB_COND_START(n) ((void)ZUB_IDX(n, ZUB_TF_SIZE), (
#define ZUB_COND_END(n) ) ? (ZUB_ARM_INC(ZUB_TF_AT(n)), 1) : (ZUB_ARM_INC((&ZUB_TF_AT(n))[1]), 0))
#define ZUB_COND_OPER_START(n) ZUB_COND_START(n)
#define ZUB_COND_OPER_END(n) ZUB_COND_END(n)
#define ZUB_BLOCK_START {
#define ZUB_BLOCK_END }
/* A declaration condition counts false first and moves the count to true
   when the controlled statement is entered. */
#define ZUB_DECL_COND_START(n) ZUB_INC((&ZUB_TF_AT(n))[1]);
#define ZUB_DECL_COND_END(n) ZUB_DEC((&ZUB_TF_AT(n))[1]); ZUB_INC(ZUB_TF_AT(n));
/* A case label counts every entry, by a jump or by falling through. The
   probe before a label reached by falling through expands to nothing, so that
   a fallthrough attribute still stands right before the label; its counter
   is the one of the ZUB_CASE_CURR2 after the label, which checks it. */
#define ZUB_CASE_PREV(j)
#define ZUB_CASE_CURR1(j) ZUB_J_STEP(j)
#define ZUB_CASE_CURR2(j) ZUB_J_STEP(j)
/* Falling off the end of the switch body leaves it, so a break changes nothing. */
#define ZUB_MISSING_DEFAULT(j) break; default: ZUB_J_STEP(j)
#define ZUB_MISSING_DEFAULT_NR(j) default: ZUB_J_STEP(j)
#define ZUB_STMT_JUMP(j) { ZUB_J_STEP(j)
#define ZUB_STMT_RETURN(name, j, t) { ZUB_J_STEP(j) ZUB_TIME_LEAVE(t)
#define ZUB_STMT_TIMER_RETURN(name, t) { ZUB_TIME_LEAVE(t)
#define ZUB_STMT_END }
#define ZUB_LOOP_START(j) { ZUB_J_STEP(j)
#define ZUB_LOOP_END }
#define ZUB_TRY_START(j) { ZUB_J_STEP(j)
#define ZUB_TRY_END }
#define ZUB_CATCH_START(j, t) { ZUB_J_STEP(j)
#define ZUB_CATCH_END }
#define ZUB_LAMBDA_START(j) ZUB_J_STEP(j) {
#define ZUB_LAMBDA_END(j) ZUB_J_STEP(j) }
#define ZUB_LAMBDA_END_NR }
#define ZUB_LAMBDA_EXPR_END_NR
#define ZUB_LAMBDA_EXPR_MULTI_END_NR

/* ---- multicondition probes --------------------------------------------- */

/* The row of an evaluation is the sum of the numbers of the conditions that
   were true; ZUB_M_END counts it in the decision's block of C counters. The
   size goes as an unsigned long already (gcc's -Wtraditional-conversion
   warns of an int that the prototype widens). */
#define ZUB_M_START ZUB_MULTI(zub_C, ZUB_C_SIZE + 0 * sizeof(char), &zub_mrow, ((void)(zub_mrow = 0), (
#define ZUB_M_IND(cond, k) ((cond) ? ((void)(zub_mrow += (k)), 1) : 0)
#define ZUB_M_END(base) )), ZUB_IDX(base, ZUB_C_SIZE))

/* ---- pragma lines ------------------------------------------------------ */

#define ZUB_PRAGMA_COUNT(j) ZUB_J_STEP(j)
#define ZUB_PRAGMA_APPEND ZUB_CALL(zub_rt_pragma_append());
#define ZUB_PRAGMA_INIT ZUB_CALL(zub_rt_pragma_init());
#define ZUB_PRAGMA_QUIT ZUB_CALL(zub_rt_pragma_quit());
#define ZUB_PRAGMA_TESTCASE(name) ZUB_CALL(zub_rt_pragma_testcase(name));

#endif
