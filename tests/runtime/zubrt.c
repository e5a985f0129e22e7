/* Test run-time library: keeps the list of instrumented files of a program
 * and writes their counts to the data files when the program ends.
 *
 * Data file format (text, one file per data-file name; "append" adds runs):
 *   ZUB-DATA 1
 *   RUN <test case name, or - >
 *   FILE <time stamp> <checksum> <source identification>
 *   F <n> <count>...
 *   J <n> <count>...
 *   TF <n> <true count> <false count>...     (two numbers per decision)
 *   C <n> <count>...
 *   TIME <n> <count>...
 *   END
 * A RUN line stands before each run's FILE blocks.
 *
 * No system header is included: the few system calls used are declared here.
 * It compiles without a warning as C89 and every later C (the header's
 * typedefs stand for long long).
 */
#include "zub.h"

typedef unsigned long zub_size_t;
typedef long zub_ssize_t;

struct zub_timespec {
    long tv_sec;
    long tv_nsec;
};

int atexit(void (*function)(void));
int open(const char* path, int flags, ...);
zub_ssize_t write(int fd, const void* buffer, zub_size_t count);
int close(int fd);
int clock_gettime(int clock, struct zub_timespec* time);
void abort(void) __attribute__((noreturn));

#define ZUB_O_WRONLY 01
#define ZUB_O_CREAT 0100
#define ZUB_O_TRUNC 01000
#define ZUB_O_APPEND 02000
#define ZUB_CLOCK_MONOTONIC 1

static struct zub_rt_module* modules;
static int exit_handler_set;
static int append_mode;
static int quit;
static const char* testcase_name = "-";

/* ---- output ------------------------------------------------------------- */

static char out_buffer[65536];
static zub_size_t out_length;
static int out_fd = -1;

static zub_size_t text_length(const char* s) {
    zub_size_t n = 0;
    while (s[n]) n++;
    return n;
}

static int text_equal(const char* a, const char* b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

static void write_all(int fd, const char* data, zub_size_t length) {
    while (length > 0) {
        zub_ssize_t n = write(fd, data, length);
        if (n <= 0) return;
        data += n;
        length -= (zub_size_t)n;
    }
}

static void out_flush(void) {
    if (out_fd >= 0) write_all(out_fd, out_buffer, out_length);
    out_length = 0;
}

static void out_text(const char* s) {
    while (*s) {
        if (out_length == sizeof out_buffer) out_flush();
        out_buffer[out_length++] = *s++;
    }
}

static void out_number(zub_counter_t value) {
    char digits[24];
    char text[24];
    int n = 0;
    int i = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) text[i++] = digits[--n];
    text[i] = 0;
    out_text(text);
}

static void out_signed(zub_stamp_t value) {
    if (value < 0) {
        out_text("-");
        out_number((zub_counter_t)0 - (zub_counter_t)value);
    } else {
        out_number((zub_counter_t)value);
    }
}

static void out_counts(const char* tag, const zub_counter_t* counts, unsigned long n) {
    unsigned long i;
    out_text(tag);
    out_text(" ");
    out_number(n);
    for (i = 0; i < n; i++) {
        out_text(" ");
        out_number(counts[i]);
    }
    out_text("\n");
}

static void fail(const char* text) __attribute__((noreturn));
static void fail(const char* text) {
    write_all(2, "zub test run-time: ", 19);
    write_all(2, text, text_length(text));
    write_all(2, "\n", 1);
    abort();
}

/* ---- writing the data files -------------------------------------------- */

static void write_module(const struct zub_rt_module* m) {
    out_text("FILE ");
    out_signed(m->time_stamp);
    out_text(" ");
    out_number(m->checksum);
    out_text(" ");
    out_text(m->source_id);
    out_text("\n");
    out_counts("F", m->f, m->f_size);
    out_counts("J", m->j, m->j_size);
    out_counts("TF", m->tf, 2 * m->tf_size);
    out_counts("C", m->c, m->c_size);
    out_counts("TIME", m->time, m->time_size);
}

static void write_data_files(void) {
    /* Each data file gets the modules that name it, in registration order. */
    struct zub_rt_module* first;
    struct zub_rt_module* m;
    for (first = modules; first; first = first->next) {
        int seen = 0;
        int flags = ZUB_O_WRONLY | ZUB_O_CREAT | (append_mode ? ZUB_O_APPEND : ZUB_O_TRUNC);
        for (m = modules; m != first; m = m->next)
            if (text_equal(m->data_file, first->data_file)) seen = 1;
        if (seen) continue;
        out_fd = open(first->data_file, flags, 0644);
        if (out_fd < 0) {
            write_all(2, "zub test run-time: cannot write ", 32);
            write_all(2, first->data_file, text_length(first->data_file));
            write_all(2, "\n", 1);
            continue;
        }
        out_text("ZUB-DATA 1\nRUN ");
        out_text(testcase_name);
        out_text("\n");
        for (m = first; m; m = m->next)
            if (text_equal(m->data_file, first->data_file)) write_module(m);
        out_text("END\n");
        out_flush();
        close(out_fd);
        out_fd = -1;
    }
}

static void reset_counts(void) {
    struct zub_rt_module* m;
    unsigned long i;
    for (m = modules; m; m = m->next) {
        for (i = 0; i < m->f_size; i++) m->f[i] = 0;
        for (i = 0; i < m->j_size; i++) m->j[i] = 0;
        for (i = 0; i < 2 * m->tf_size; i++) m->tf[i] = 0;
        for (i = 0; i < m->c_size; i++) m->c[i] = 0;
        for (i = 0; i < m->time_size; i++) m->time[i] = 0;
    }
}

static void at_exit(void) {
    if (!quit) write_data_files();
}

/* ---- probes ------------------------------------------------------------- */

void zub_rt_register(struct zub_rt_module* module) {
    struct zub_rt_module** tail = &modules;
    if (!exit_handler_set) {
        exit_handler_set = 1;
        atexit(at_exit);
    }
    /* Appended at the end, so that files are written in link order. */
    while (*tail) tail = &(*tail)->next;
    module->next = 0;
    *tail = module;
}

zub_bool_t zub_rt_multi(zub_counter_t* c, unsigned long c_size, unsigned long* row, int value, unsigned long base) {
    if (base + *row >= c_size) fail("a multicondition row lies outside the file's condition counters");
    c[base + *row]++;
    return value != 0;
}

/* Timing: a stack of entry times; the time of a function is the time from
   its start probe to the probe that leaves it. */
static zub_counter_t time_stack[1024];
static unsigned time_depth;

static zub_counter_t now(void) {
    struct zub_timespec t;
    clock_gettime(ZUB_CLOCK_MONOTONIC, &t);
    return (zub_counter_t)t.tv_sec * 1000000000u + (zub_counter_t)t.tv_nsec;
}

void zub_rt_time_enter(void) {
    if (time_depth < sizeof time_stack / sizeof time_stack[0]) time_stack[time_depth] = now();
    time_depth++;
}

void zub_rt_time_leave(zub_counter_t* slot) {
    if (time_depth == 0) return;
    time_depth--;
    if (time_depth < sizeof time_stack / sizeof time_stack[0]) *slot += now() - time_stack[time_depth];
}

/* ---- pragma lines ------------------------------------------------------- */

void zub_rt_pragma_append(void) { append_mode = 1; }

void zub_rt_pragma_init(void) { reset_counts(); }

void zub_rt_pragma_quit(void) {
    write_data_files();
    quit = 1;
}

void zub_rt_pragma_testcase(const char* name) {
    /* The counts so far belong to the run before this test case; each test
       case then gets its own run in the file. */
    write_data_files();
    append_mode = 1;
    reset_counts();
    testcase_name = name;
}
