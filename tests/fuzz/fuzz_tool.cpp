// libFuzzer target: arbitrary bytes run through the whole tool, in the
// fuzzer's own process.
//
// Each input runs `nwc_main` once.  The tool's every end of a run (the
// common exit path, and the few ends that bypass it) comes back here
// through the return point that the driver arms, after the tool's own
// clean-up; the driver then puts every module back to its start, which also
// frees what the run left in the standard library's heap (the heap wrappers
// track their blocks here) and releases the front-end heap, so the process
// stays flat from one input to the next.  The fuzzer calls abort() (and
// libFuzzer keeps the input) when the run
//   - crashes or makes a sanitizer report (libFuzzer sees that itself),
//   - takes longer than the time limit (a hang: a timer of our own ends the
//     input; libFuzzer's -timeout stays a second limit),
//   - ends with a status the tool never gives here (only 0 and 1),
//   - prints "Internal error" (in C or C++ mode alike), except the one the
//     optimizer switches give on purpose ("+O"),
//   - leaves the process grown beyond the memory limit.
//
// Layout of an input (the first byte selects the road):
//   0x01 rest      the rest is a header, read in C++ mode ("-cpp x.h")
//   0x02 rest      the rest is an HTML-wrapped source ("x.htm")
//   0x03 R 0x03 H  R is a response file ("@r.rsp"), H the header x.h that
//                  it may name; '/' and '\' in R become '_', so every name
//                  it gives stays inside the run directory
//   anything else  the whole input is a C header ("x.h")
//
// Environment: QUILLAN_FUZZ_TIMEOUT (seconds per input, default 10),
// QUILLAN_FUZZ_RSS_MB (memory limit of the process, default 2048), and, for
// fuzzing on past findings already reported, QUILLAN_FUZZ_IGNORE: internal
// errors to let pass, as "module number" items separated by ';'.
// QUILLAN_FUZZ_CPP (any value) keeps a run on the C++ road: an input that
// would be a C header is read in C++ mode as a whole, so that mutations of
// the first byte of a C++ seed do not leave the road.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "foundation/util.h"
#include "parser/nwc.h"

namespace {

namespace fs = std::filesystem;

std::string base_dir;      // holds the run directory and the captured output
std::string run_dir;       // the tool's working directory during a run
std::string stdout_path;
int home_dir = -1;         // the fuzzer's own working directory
int saved_stdout = -1;
int run_stdout = -1;       // the captured output of the run
unsigned timeout_seconds = 10;
long rss_limit_kb = 2048L * 1024;
std::string ignore_list;   // QUILLAN_FUZZ_IGNORE
bool cplusplus_only = false;  // QUILLAN_FUZZ_CPP
timer_t hang_timer;

[[noreturn]] void finding(const char *what, const std::string &output)
{
    fprintf(stderr, "quillan_fuzz: %s\n", what);
    if (!output.empty()) {
        size_t from = output.size() > 4000 ? output.size() - 4000 : 0;
        fprintf(stderr, "quillan_fuzz: output of the run (last part):\n%s\n",
                output.substr(from).c_str());
    }
    std::error_code ec;
    fs::remove_all(base_dir, ec);
    abort();
}

void write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= (size_t)w;
    }
}

// The time limit: the run is stopped where it stands, so only calls that
// are safe in a signal handler are made; the message and the end of the
// run's output go to standard error, and abort() lets libFuzzer keep the
// input.
char hang_message[128];

void on_hang(int)
{
    write_all(2, hang_message, strlen(hang_message));
    static char tail[4000];
    off_t size = lseek(run_stdout, 0, SEEK_END);
    off_t from = size > (off_t)sizeof tail ? size - (off_t)sizeof tail : 0;
    ssize_t n = pread(run_stdout, tail, sizeof tail, from);
    if (n > 0) {
        static const char head[] = "quillan_fuzz: output of the run (last part):\n";
        write_all(2, head, sizeof head - 1);
        write_all(2, tail, (size_t)n);
        write_all(2, "\n", 1);
    }
    abort();
}

// The tool's D stream installs handlers for the crash signals (and a
// stack of its own for them) when it opens its first D file; those would
// end the process on an abort() before libFuzzer could keep the input.
// The fuzzer's own handlers, as they stand before the first run, are put
// back after every run.
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGHUP};
struct sigaction fuzzer_actions[sizeof crash_signals / sizeof crash_signals[0]];
stack_t fuzzer_stack;
bool fuzzer_actions_saved = false;

void keep_fuzzer_handlers()
{
    if (!fuzzer_actions_saved) {
        fuzzer_actions_saved = true;
        for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; i++)
            sigaction(crash_signals[i], nullptr, &fuzzer_actions[i]);
        sigaltstack(nullptr, &fuzzer_stack);
        return;
    }
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; i++)
        sigaction(crash_signals[i], &fuzzer_actions[i], nullptr);
    sigaltstack(&fuzzer_stack, nullptr);
}

void arm_hang_timer(bool on)
{
    struct itimerspec spec {};
    if (on)
        spec.it_value.tv_sec = timeout_seconds;
    timer_settime(hang_timer, 0, &spec, nullptr);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const uint8_t *data, size_t size)
{
    std::ofstream(path, std::ios::binary).write((const char *)data, (std::streamsize)size);
}

void clear_dir(const std::string &dir)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec))
        fs::remove_all(entry.path(), ec);
}

std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ignored(const std::string &key);

// Judges the output's last line, which is "Internal error: <module> <number>"
// when the run ended with one (the same text elsewhere is an echoed source
// line).
void check_internal_error(const std::string &output, bool response)
{
    size_t end = output.find_last_not_of('\n');
    if (end == std::string::npos)
        return;
    size_t begin = output.rfind('\n', end);
    size_t from = begin == std::string::npos ? 0 : begin + 1;
    std::string last = output.substr(from, end + 1 - from);
    char module[64] = "";
    int number = 0;
    char more = 0;
    if (sscanf(last.c_str(), "Internal error: %63s %d%c", module, &number, &more) != 2 ||
        last != "Internal error: " + std::string(module) + " " + std::to_string(number))
        return;
    // "+O" and "+o" are internal errors of the optimizer switches by design.
    if (response && strcmp(module, "go") == 0)
        return;
    if (ignored(std::string(module) + " " + std::to_string(number)))
        return;
    finding("internal error", output);
}

enum Road : uint8_t { road_c, road_cplusplus, road_html, road_response };

// Runs the tool once on the files of the run directory; gives the exit
// status.
int run_tool(Road road)
{
    std::vector<std::string> args = {"quillan"};
    switch (road) {
    case road_c: args.push_back("x.h"); break;
    case road_cplusplus: args.push_back("-cpp"); args.push_back("x.h"); break;
    case road_html: args.push_back("x.htm"); break;
    case road_response: args.push_back("@r.rsp"); break;
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    if (ftruncate(run_stdout, 0) != 0 || lseek(run_stdout, 0, SEEK_SET) != 0 ||
        chdir(run_dir.c_str()) != 0) {
        perror("quillan_fuzz: run set-up");
        abort();
    }
    fflush(stdout);
    dup2(run_stdout, 1);
    keep_fuzzer_handlers();
    arm_hang_timer(true);
    int status;
    try {
        status = nwc_main((int)args.size(), argv.data());
    } catch (const UtilRunEnd &end) {
        status = end.status;
    }
    arm_hang_timer(false);
    keep_fuzzer_handlers();
    nwc_reset_run();
    fflush(stdout);
    dup2(saved_stdout, 1);
    if (fchdir(home_dir) != 0) {
        perror("quillan_fuzz: fchdir");
        abort();
    }
    return status & 0xff;
}

bool ignored(const std::string &key)
{
    if (ignore_list.empty())
        return false;
    std::stringstream items(ignore_list);
    for (std::string item; std::getline(items, item, ';');)
        if (trimmed(item) == key)
            return true;
    return false;
}

}  // namespace

// libFuzzer writes a crash's input (a sanitizer report, a hang, a signal)
// where the flags say, relative to the working directory at that moment:
// during a run that is the run directory, which the next input empties.
// Relative artifact paths are therefore made absolute before libFuzzer reads
// its flags, and without a prefix the fuzzer's own directory is given.
static void absolute_artifact_paths(int *argc, char ***argv)
{
    static std::vector<std::string> texts;
    static std::vector<char *> args;
    const std::string home = fs::current_path().string() + "/";
    bool has_prefix = false;
    for (int i = 0; i < *argc; i++) {
        std::string a = (*argv)[i];
        for (const char *flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            size_t n = strlen(flag);
            if (a.compare(0, n, flag) != 0)
                continue;
            has_prefix |= flag[1] == 'a';
            if (a.size() == n || a[n] != '/')
                a = flag + home + a.substr(n);
        }
        texts.push_back(a);
    }
    if (!has_prefix)
        texts.push_back("-artifact_prefix=" + home);
    for (std::string &t : texts)
        args.push_back(t.data());
    args.push_back(nullptr);
    *argc = (int)texts.size();
    *argv = args.data();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    absolute_artifact_paths(argc, argv);
    if (const char *t = getenv("QUILLAN_FUZZ_TIMEOUT"))
        timeout_seconds = (unsigned)atoi(t);
    if (const char *m = getenv("QUILLAN_FUZZ_RSS_MB"))
        rss_limit_kb = atol(m) * 1024;
    if (const char *i = getenv("QUILLAN_FUZZ_IGNORE"))
        ignore_list = i;
    cplusplus_only = getenv("QUILLAN_FUZZ_CPP") != nullptr;

    // Every input writes, reads and removes a few small files: a directory
    // in memory (/dev/shm) spares the file system's journal that work.
    std::error_code ec;
    fs::path temp = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string templ = (temp / "quillan-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        perror("quillan_fuzz: mkdtemp");
        exit(1);
    }
    base_dir = templ;
    // The run directory lies one level down, so that ".." (the only other
    // directory a name without a separator can reach) is ours as well.
    run_dir = base_dir + "/run";
    stdout_path = base_dir + "/stdout";
    fs::create_directory(run_dir);
    home_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    saved_stdout = dup(1);
    run_stdout = open(stdout_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (home_dir < 0 || saved_stdout < 0 || run_stdout < 0) {
        perror("quillan_fuzz: set-up");
        exit(1);
    }

    snprintf(hang_message, sizeof hang_message,
             "quillan_fuzz: hang: the run took longer than %u seconds\n", timeout_seconds);
    struct sigaction sa {};
    sa.sa_handler = on_hang;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGRTMIN + 1, &sa, nullptr);
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGRTMIN + 1;
    if (timer_create(CLOCK_MONOTONIC, &ev, &hang_timer) != 0) {
        perror("quillan_fuzz: timer_create");
        exit(1);
    }

    // The tool reads no environment variable of the fuzzer's (INCLUDE, or
    // a variable named by a response argument).
    clearenv();
    heap_track_blocks();
    util_arm_return_point(true);
    atexit([] {
        std::error_code ec;
        fs::remove_all(base_dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    clear_dir(run_dir);
    Road road = size == 0 || data[0] > road_response ? road_c : (Road)data[0];
    if (road == road_response) {
        const uint8_t *end = data + size;
        const uint8_t *sep = (const uint8_t *)memchr(data + 1, 3, size - 1);
        const uint8_t *header = sep ? sep + 1 : end;
        std::string text((const char *)data + 1, (sep ? sep : end) - (data + 1));
        for (char &c : text)
            if (c == '/' || c == '\\')
                c = '_';
        write_file(run_dir + "/r.rsp", (const uint8_t *)text.data(), text.size());
        write_file(run_dir + "/x.h", header, (size_t)(end - header));
    } else if (road == road_html) {
        write_file(run_dir + "/x.htm", data + 1, size - 1);
    } else if (road == road_cplusplus) {
        write_file(run_dir + "/x.h", data + 1, size - 1);
    } else {
        write_file(run_dir + "/x.h", data, size);
        if (cplusplus_only)
            road = road_cplusplus;
    }

    int code = run_tool(road);
    std::string output = read_file(stdout_path);
    if (code != 0 && code != 1)
        finding(("unexpected exit status " + std::to_string(code)).c_str(), output);
    check_internal_error(output, road == road_response);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    if (usage.ru_maxrss > rss_limit_kb)
        finding(("the process grew to " + std::to_string(usage.ru_maxrss / 1024) + " MB").c_str(), output);
    return 0;
}
