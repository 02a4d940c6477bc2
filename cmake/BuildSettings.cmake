# Values compiled into the program. They are cache variables so that a build for another
# service deployment can override them on the command line; the generated header
# orvexconfig.h is the only place the code reads them from.

set(ORVEX_APP_VERSION "0.1.237" CACHE STRING "Application version")
set(ORVEX_GIT_HASH "7392b1c" CACHE STRING "Source revision printed by -git-hash")
set(ORVEX_GIT_BRANCH "master" CACHE STRING "Source branch printed by -git-branch")
set(ORVEX_BUILD_TIMESTAMP "unknown" CACHE STRING "Build time printed by -app-buildts")

set(ORVEX_OAUTH_CLIENT_ID_BUILTIN "Ox7kQ2mVh9TzLp4RwN3c" CACHE STRING
    "OAuth 2 client identifier of the built-in environments (20 letters and digits)")
set(ORVEX_OAUTH_CLIENT_ID_CUSTOM "Ox_custom_9Qz4Lm2Vt8" CACHE STRING
    "OAuth 2 client identifier of custom environments (20 letters, digits and underscores)")

set(ORVEX_ALLOWED_DOMAIN_SUFFIXES ".talvoria.com;.talvoria.net;.talvoria.eu;.talvoria.ca" CACHE STRING
    "Domain suffixes a custom environment must end with; the first is the service's main domain")
set(ORVEX_BUILTIN_HOSTS "app.talvoria.com;us2.talvoria.com;ca.talvoria.com;eu.talvoria.com;oc.talvoria.com" CACHE STRING
    "Hosts of the five built-in environments; the first is the default")

set(ORVEX_INSTANCE_KEY "OrvexDesktop_Inst_01" CACHE STRING
    "Single-instance key: 20 characters of A-Z, a-z, 0-9 and _")
set(ORVEX_CRASH_REPORT_DSN "https://0123456789abcdef0123456789abcdef@o000000.ingest.example.io/1234567" CACHE STRING
    "Crash-reporting endpoint")
set(ORVEX_REQUEST_TIMEOUT_MS "60000" CACHE STRING
    "Transfer timeout of every REST request and download, in milliseconds")
set(ORVEX_REQUEST_DEADLINE_MS "300000" CACHE STRING
    "Overall deadline of every REST request (not of file downloads), in milliseconds")

# The most a file download may bring. The body is held in memory until it has been checked
# and written, in one piece that Qt 5 keeps under 2 GiB; the default lies well above any
# installer.
set(ORVEX_DOWNLOAD_MAX_BYTES "1073741824" CACHE STRING
    "Largest body a file download may bring, in bytes (at most 2000000000)")

# How much of a REST answer is held in memory: far above the devices answer of 20,000
# devices (about 40 MB), below the 2 GiB a single read can return. File downloads have a
# bound of their own.
set(ORVEX_REPLY_MAX_BYTES "268435456" CACHE STRING
    "Largest body of a REST answer, in bytes; a longer one ends the request with an error")

# The product code the update check asks the service for, by the platform the program runs
# on. The service publishes installers for Windows and macOS only; elsewhere the code is
# empty by default, and with no code the program offers no update check at all (a packager
# who publishes installers of its own under a code can set it).
set(ORVEX_UPDATE_PRODUCT_CODE_WINDOWS "ORVEX_DESKTOP_WINDOWS" CACHE STRING
    "Update product code on Windows; empty turns the update check off there")
set(ORVEX_UPDATE_PRODUCT_CODE_MAC "ORVEX_DESKTOP_MAC" CACHE STRING
    "Update product code on macOS; empty turns the update check off there")
set(ORVEX_UPDATE_PRODUCT_CODE_OTHER "" CACHE STRING
    "Update product code on other platforms (Linux); empty turns the update check off there")

function(orvex_cxx_string_list out_var cmake_list)
    set(items "")
    foreach(item IN LISTS cmake_list)
        string(APPEND items "QStringLiteral(\"${item}\"), ")
    endforeach()
    set(${out_var} "{ ${items}}" PARENT_SCOPE)
endfunction()

orvex_cxx_string_list(ORVEX_ALLOWED_DOMAIN_SUFFIXES_INIT "${ORVEX_ALLOWED_DOMAIN_SUFFIXES}")
orvex_cxx_string_list(ORVEX_BUILTIN_HOSTS_INIT "${ORVEX_BUILTIN_HOSTS}")
list(LENGTH ORVEX_ALLOWED_DOMAIN_SUFFIXES _suffix_count)
list(LENGTH ORVEX_BUILTIN_HOSTS _host_count)
if(NOT _suffix_count EQUAL 4)
    message(FATAL_ERROR "ORVEX_ALLOWED_DOMAIN_SUFFIXES must hold four entries")
endif()
if(NOT _host_count EQUAL 5)
    message(FATAL_ERROR "ORVEX_BUILTIN_HOSTS must hold five entries")
endif()
string(LENGTH "${ORVEX_INSTANCE_KEY}" _key_length)
if(NOT _key_length EQUAL 20 OR NOT ORVEX_INSTANCE_KEY MATCHES "^[A-Za-z0-9_]+$")
    message(FATAL_ERROR "ORVEX_INSTANCE_KEY must be 20 characters of A-Z, a-z, 0-9 and _")
endif()
foreach(_ms_var ORVEX_REQUEST_TIMEOUT_MS ORVEX_REQUEST_DEADLINE_MS)
    if(NOT "${${_ms_var}}" MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${_ms_var} must be a positive number of milliseconds")
    endif()
endforeach()
if(NOT "${ORVEX_DOWNLOAD_MAX_BYTES}" MATCHES "^[1-9][0-9]*$" OR ORVEX_DOWNLOAD_MAX_BYTES GREATER 2000000000)
    message(FATAL_ERROR "ORVEX_DOWNLOAD_MAX_BYTES must be a positive number of bytes, at most 2000000000")
endif()
if(NOT "${ORVEX_REPLY_MAX_BYTES}" MATCHES "^[1-9][0-9]*$" OR ORVEX_REPLY_MAX_BYTES GREATER_EQUAL 2147483648)
    message(FATAL_ERROR "ORVEX_REPLY_MAX_BYTES must be a positive number of bytes below 2 GiB")
endif()
foreach(_code_var ORVEX_UPDATE_PRODUCT_CODE_WINDOWS ORVEX_UPDATE_PRODUCT_CODE_MAC ORVEX_UPDATE_PRODUCT_CODE_OTHER)
    if(NOT "${${_code_var}}" MATCHES "^[A-Za-z0-9_]*$")
        message(FATAL_ERROR "${_code_var} may hold only A-Z, a-z, 0-9 and _")
    endif()
endforeach()
