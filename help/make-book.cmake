# SPDX-License-Identifier: GPL-3.0-or-later
# Joins help panels into one HTML book for reading outside the help window (the installed
# documentation). Run as cmake -P with
#   OUT    the book to write
#   TITLE  its title
#   FILES  the panels, in reading order, separated by "|"
# Each panel's body is taken as it is; links between panels become links inside the book.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" panels "${FILES}")
set(body "")
foreach(panel IN LISTS panels)
  file(READ "${panel}" text)
  string(REGEX REPLACE ".*<body>" "" text "${text}")
  string(REGEX REPLACE "</body>.*" "" text "${text}")
  string(REGEX REPLACE "href=\"[a-z]+\\.html#" "href=\"#" text "${text}")
  string(APPEND body "<div class=\"panel\">\n${text}\n</div>\n<hr>\n")
endforeach()
file(WRITE "${OUT}.tmp" "<!DOCTYPE html>
<html><head><meta charset=\"utf-8\"><title>${TITLE}</title>
<style>body{font-family:sans-serif;max-width:46em;margin:2em auto;line-height:1.45;padding:0 1em}
h1{color:#1f4f8f}hr{border:0;border-top:1px solid #ccd}</style>
</head><body>
${body}</body></html>
")
file(RENAME "${OUT}.tmp" "${OUT}")
