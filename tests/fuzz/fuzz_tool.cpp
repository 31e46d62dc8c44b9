// libFuzzer target: arbitrary bytes run through the whole tool, one forked
// child per input.
//
// The tool keeps its state in process-wide variables and ends every run
// that is not a clean one through exit(), so each input runs `nwc_main` in a
// fresh process.  A small server, forked from the fuzzer before the fuzzer
// has grown, forks one child per input (forking the grown fuzzer process
// itself would cost more than the run).  The child copies its coverage
// counters into memory shared with the fuzzer before it ends, so the fuzzer
// still learns from every run.  The fuzzer calls abort() (and libFuzzer
// keeps the input) when the child
//   - is killed by a signal (a crash, or the alarm after the time limit: a
//     hang),
//   - ends with a status the tool never gives (only 0 and 1 are expected;
//     a sanitizer report ends the child with its own status),
//   - prints "Internal error", except, in C++ mode, an internal error of
//     a routine that has no body yet or of a module of the C++ road that is
//     still being built (reported once as a known gap), and the one the
//     optimizer switches give on purpose ("+O"),
//   - grew beyond the memory limit.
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
// QUILLAN_FUZZ_RSS_MB (memory limit of a child, default 2048), and, for
// fuzzing on past findings already reported, QUILLAN_FUZZ_IGNORE: internal
// errors to let pass, as "module number" items separated by ';'.
#include <sanitizer/common_interface_defs.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/util.h"
#include "include/settings.h"
#include "parser/nwc.h"

// The coverage counters: the instrumented program announces them at start-up
// through this routine, which the link wraps so that the harness learns
// where they are.
extern "C" void __real___sanitizer_cov_8bit_counters_init(uint8_t *start, uint8_t *stop);

static uint8_t *counters_start = nullptr;
static uint8_t *counters_stop = nullptr;

extern "C" void __wrap___sanitizer_cov_8bit_counters_init(uint8_t *start, uint8_t *stop)
{
    // One statically linked program gives one range; should several come,
    // the harness follows the first.
    if (!counters_start) {
        counters_start = start;
        counters_stop = stop;
    }
    __real___sanitizer_cov_8bit_counters_init(start, stop);
}

namespace {

namespace fs = std::filesystem;

// Status of a child whose sanitizer reported an error.
const int sanitizer_status = 86;

std::string base_dir;      // holds the run directory and the captured output
std::string run_dir;       // the child's working directory
std::string stdout_path;
uint8_t *shared_counters = nullptr;
size_t counter_count = 0;
unsigned timeout_seconds = 10;
long rss_limit_kb = 2048L * 1024;
std::set<std::string> gaps_seen;

// Set by the child when the run was in C++ mode (a switch of a response
// file may choose it).
volatile uint8_t *shared_cplusplus = nullptr;

void child_copy_counters()
{
    if (shared_counters)
        memcpy(shared_counters, counters_start, counter_count);
    *shared_cplusplus = (settings.flags3 & CFG3_cplusplus) != 0;
}

void child_died()
{
    child_copy_counters();
    _exit(sanitizer_status);
}

// Runs instead of the rest of the process exit: the fuzzer's own exit
// handler would take the tool's exit() for a fault of the target.
void child_exit(int status, void *)
{
    fflush(nullptr);
    child_copy_counters();
    _exit(status & 0xff);
}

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

// Modules whose whole task is C++ (overloads and operator functions,
// namespaces, argument-dependent lookup, templates, type information,
// exception handling); they are built routine by routine.
bool is_cplusplus_module(const std::string &module)
{
    static const char *const names[] = {"cpp", "nspace", "adl", "template", "rtti", "eh"};
    for (const char *name : names)
        if (module == name)
            return true;
    return false;
}

// The lines of the files of module `module` in `dir`: its own file and
// header, and the files named with its name as prefix.
std::vector<std::vector<std::string>> module_files(const std::string &dir, const std::string &module)
{
    std::vector<std::vector<std::string>> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::string(QUILLAN_SOURCE_DIR) + "/" + dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name != module + ".cpp" && name != module + ".h" && name.rfind(module + "_", 0) != 0)
            continue;
        std::ifstream in(it->path());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(trimmed(l));
        files.push_back(lines);
    }
    return files;
}

// True when internal error `number` of module `module` is that of a part not
// built yet: the number is a named constant of the module ("NAME = number,"),
// and the check that reports it is the whole body of its routine (beside
// comments), or the comment just above it says "not built yet".
bool is_unbuilt_routine(const std::string &module, int number)
{
    static const char *const dirs[] = {"foundation", "input", "repr", "parser",
                                       "dwriter", "iasm", "codegen", "platform"};
    const std::string value = " = " + std::to_string(number) + ",";
    for (const char *dir : dirs) {
        std::vector<std::vector<std::string>> files = module_files(dir, module);
        if (files.empty())
            continue;
        std::set<std::string> names;
        for (const std::vector<std::string> &lines : files)
            for (const std::string &l : lines)
                if (l.size() > value.size() && l.compare(l.size() - value.size(), value.size(), value) == 0 &&
                    l.find("_IE_") != std::string::npos)
                    names.insert(l.substr(0, l.size() - value.size()));
        for (const std::string &name : names) {
            const std::string call = "_assert(" + name + ");";
            for (const std::vector<std::string> &lines : files) {
                for (size_t at = 1; at + 1 < lines.size(); at++) {
                    const std::string &l = lines[at];
                    if (l.size() <= call.size() || l.compare(l.size() - call.size(), call.size(), call) != 0)
                        continue;
                    // The routine's body holds nothing but comments and the report.
                    size_t open = at - 1;
                    while (open > 0 && lines[open].rfind("//", 0) == 0)
                        open--;
                    if (lines[open] == "{" && lines[at + 1] == "}")
                        return true;
                    for (size_t i = at - 1; i + 3 >= at && lines[i].rfind("//", 0) == 0; i--) {
                        if (lines[i].find("not built yet") != std::string::npos)
                            return true;
                        if (i == 0)
                            break;
                    }
                }
            }
        }
        return false;
    }
    return false;
}

bool ignored(const std::string &key);

// Judges the output's last line, which is "Internal error: <module> <number>"
// when the run ended with one (the same text elsewhere is an echoed source
// line).
void check_internal_error(const std::string &output, bool cplusplus, bool response)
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
    if (cplusplus && (is_cplusplus_module(module) || is_unbuilt_routine(module, number))) {
        std::string key = std::string(module) + " " + std::to_string(number);
        if (gaps_seen.insert(key).second)
            fprintf(stderr, "quillan_fuzz: known gap (C++ not built yet): internal error %s\n",
                    key.c_str());
        return;
    }
    finding("internal error", output);
}

}  // namespace

namespace {

enum Road : uint8_t { road_c, road_cplusplus, road_html, road_response };

// What the server reports of one run.
struct RunResult {
    int status;
    long maxrss_kb;
};

int to_server = -1;
int from_server = -1;

[[noreturn]] void run_child(Road road)
{
    // Only this run counts: the server's own counts stay out.
    if (counters_start)
        memset(counters_start, 0, counter_count);
    __sanitizer_set_death_callback(child_died);
    signal(SIGALRM, SIG_DFL);
    alarm(timeout_seconds);
    int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 1) < 0 || chdir(run_dir.c_str()) != 0)
        _exit(sanitizer_status);
    close(fd);
    clearenv();
    on_exit(child_exit, nullptr);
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
    console_ctrl_install();
    exit(nwc_main((int)args.size(), argv.data()));
}

// Writes or reads all `size` bytes; the fuzzer's timer signal may interrupt
// the call.
bool transfer(int fd, void *buffer, size_t size, bool out)
{
    char *p = (char *)buffer;
    while (size > 0) {
        ssize_t n = out ? write(fd, p, size) : read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// The server: one byte (the road) in, one child run, its result out.
[[noreturn]] void serve(int in, int out)
{
    Road road;
    while (transfer(in, &road, 1, false)) {
        RunResult result{};
        pid_t pid = fork();
        if (pid == 0) {
            close(in);
            close(out);
            run_child(road);
        }
        if (pid < 0) {
            result.status = -1;
        } else {
            struct rusage usage {};
            while (wait4(pid, &result.status, 0, &usage) < 0 && errno == EINTR) {
            }
            result.maxrss_kb = usage.ru_maxrss;
        }
        if (!transfer(out, &result, sizeof result, true))
            break;
    }
    _exit(0);
}

void start_server()
{
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) {
        perror("quillan_fuzz: pipe");
        exit(1);
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        perror("quillan_fuzz: fork");
        exit(1);
    }
    if (pid == 0) {
        close(down[1]);
        close(up[0]);
        serve(down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    to_server = down[1];
    from_server = up[0];
}

bool ignored(const std::string &key)
{
    const char *list = getenv("QUILLAN_FUZZ_IGNORE");
    if (!list)
        return false;
    std::stringstream items(list);
    for (std::string item; std::getline(items, item, ';');)
        if (trimmed(item) == key)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *t = getenv("QUILLAN_FUZZ_TIMEOUT"))
        timeout_seconds = (unsigned)atoi(t);
    if (const char *m = getenv("QUILLAN_FUZZ_RSS_MB"))
        rss_limit_kb = atol(m) * 1024;

    std::string templ = (fs::temp_directory_path() / "quillan-fuzz-XXXXXX").string();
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

    if (counters_start && counters_stop > counters_start) {
        counter_count = (size_t)(counters_stop - counters_start);
        void *p = mmap(nullptr, counter_count, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED)
            shared_counters = (uint8_t *)p;
    }
    void *flag = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (flag == MAP_FAILED) {
        perror("quillan_fuzz: mmap");
        exit(1);
    }
    shared_cplusplus = (volatile uint8_t *)flag;
    start_server();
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
    }

    if (shared_counters)
        memset(shared_counters, 0, counter_count);
    *shared_cplusplus = road == road_cplusplus;
    RunResult result{};
    if (!transfer(to_server, &road, 1, true) || !transfer(from_server, &result, sizeof result, false)) {
        fprintf(stderr, "quillan_fuzz: the run server ended\n");
        abort();
    }
    if (result.status < 0) {
        fprintf(stderr, "quillan_fuzz: the run server could not fork\n");
        abort();
    }
    if (shared_counters)
        for (size_t i = 0; i < counter_count; i++)
            if (shared_counters[i] > counters_start[i])
                counters_start[i] = shared_counters[i];

    std::string output = read_file(stdout_path);
    int status = result.status;
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        std::string what = sig == SIGALRM ? "hang: the run took longer than " +
                                                std::to_string(timeout_seconds) + " seconds"
                                          : std::string("the run ended by signal ") + strsignal(sig);
        finding(what.c_str(), output);
    }
    int code = WEXITSTATUS(status);
    if (code == sanitizer_status)
        finding("sanitizer report (above)", output);
    if (code != 0 && code != 1)
        finding(("unexpected exit status " + std::to_string(code)).c_str(), output);
    check_internal_error(output, *shared_cplusplus != 0, road == road_response);
    if (result.maxrss_kb > rss_limit_kb)
        finding(("the run used " + std::to_string(result.maxrss_kb / 1024) + " MB").c_str(), output);
    return 0;
}
