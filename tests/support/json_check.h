#pragma once
// Checks text with a real JSON parser (python3's json module, strict UTF-8).
#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace testfast {

// The parsed value written back by json.dumps (ASCII only, compact separators), or "ERROR: "
// and the parser's complaint when text is not valid JSON.
inline std::string ParseJson(const std::string& text)
{
    TempDir dir;
    const std::string path = dir.write("value.json", text);
    const std::string command = "python3 -c '"
                                "import json,sys\n"
                                "try:\n"
                                "    v = json.loads(open(sys.argv[1], \"rb\").read().decode(\"utf-8\"))\n"
                                "    sys.stdout.write(json.dumps(v, separators=(\",\", \":\")))\n"
                                "except Exception as e:\n"
                                "    sys.stdout.write(\"ERROR: \" + str(e))\n"
                                "' "
        + path;
    std::string result;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            result.append(chunk, n);
        }
        ::pclose(pipe);
    }
    return result;
}

} // namespace testfast
