# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a launcher at installation time, when the final prefix is known: run with
#   IN  the template (@VIG_BIN@, @VIG_DATA@)   OUT  the launcher to write (under DESTDIR)
#   VIG_BIN VIG_DATA  absolute folders of the programs and of the data
cmake_minimum_required(VERSION 3.25)
configure_file("${IN}" "${OUT}" @ONLY)
