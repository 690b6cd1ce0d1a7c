#pragma once

#include <string>

#include <curl/curl.h>

// libcurl is loaded the first time a transfer starts, not when the program starts: with its TLS,
// LDAP, SSH and Kerberos libraries it brings two dozen shared libraries and some four thousand
// symbol bindings that every start of the engine (and every game a test plays) would otherwise map
// and relocate, though most games never make a request. The table holds the functions the
// transfers call, each with libcurl's own signature.
struct CurlLibrary {
#define KESTLE_CURL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/http/curl_functions.inc"
#undef KESTLE_CURL_FUNCTION
};

// The loaded table, its global initialisation done, or null when the library or a function is
// missing (`error` then says which). Loads once; later calls answer the same.
const CurlLibrary* Curl_Load(std::string* error);
// The table when an earlier call loaded it, else null; never loads.
const CurlLibrary* Curl_Loaded();
