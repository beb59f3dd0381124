# Every source file by name, one list per folder. A .cpp under src/ or tests/
# that no list names stops the configure step (the check at the end), so a new
# file cannot be left out of the build unnoticed.

# spinwatch_folder(VAR FOLDER FILE...) appends FOLDER/FILE for each FILE to VAR.
macro(spinwatch_folder var folder)
  set(_spinwatch_files ${ARGN})
  list(TRANSFORM _spinwatch_files PREPEND ${folder}/)
  list(APPEND ${var} ${_spinwatch_files})
endmacro()

# The library, in the order of its layers; src/cli/entry.cpp is the program's alone.
spinwatch_folder(SPINWATCH_SOURCES src
  listener.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/cli
  check.cpp
  interactive.cpp
  options.cpp
  program.cpp
  shell_words.cpp
  template_file.cpp
  whole_number.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/intake
  any_source.cpp
  comment_header_finder.cpp
  comment_reader.cpp
  credentials.cpp
  head_lines.cpp
  http_date.cpp
  http_guest.cpp
  icy_guest.cpp
  icy_metadata.cpp
  identification_header.cpp
  packet_sequence.cpp
  reply_head.cpp
  request_body.cpp
  request_handler.cpp
  request_head.cpp
  stream_body.cpp
  stream_clock.cpp
  stream_follower.cpp
  stream_url.cpp
  title_request.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/output
  broadcast_clock.cpp
  render_fault.cpp
  setlist.cpp
  time_text.cpp
  track_history.cpp
  track_record.cpp
  track_writer.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/output/overlay
  allowed_hosts.cpp
  connection_hub.cpp
  content_type.cpp
  http_request.cpp
  http_response.cpp
  now_playing.cpp
  now_playing_json.cpp
  overlay_page.cpp
  web_server.cpp
  web_session.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/template
  render_names.cpp
  scan_error.cpp
  scanner.cpp
  string_literal.cpp
  syntax.cpp
  template.cpp
  text_run.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/lang
  arithmetic.cpp
  block_tokens.cpp
  comparison.cpp
  error.cpp
  evaluator.cpp
  executor.cpp
  float_text.cpp
  heap.cpp
  indexing.cpp
  iteration.cpp
  lexer.cpp
  object_pool.cpp
  objects.cpp
  parser.cpp
  preparation.cpp
  program.cpp
  registry.cpp
  resolver.cpp
  stack_guard.cpp
  text_form.cpp
  token.cpp
  utf8_decoding.cpp
  value.cpp
  whole_power.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/lang/lib
  arguments.cpp
  builtins.cpp
  bytes_methods.cpp
  codecs.cpp
  dict_methods.cpp
  format_fields.cpp
  format_spec.cpp
  iterators.cpp
  json_text.cpp
  json_value.cpp
  library.cpp
  list_methods.cpp
  numbers.cpp
  printf_format.cpp
  str_methods.cpp
  value_format.cpp)
spinwatch_folder(SPINWATCH_SOURCES src/text
  case_mapping.cpp
  character_names.cpp
  html_entities.cpp
  html_escape.cpp
  html_unescape.cpp
  json_string.cpp
  str_predicates.cpp
  substring_search.cpp
  unicode.cpp
  unicode_names_table.cpp
  unicode_tables.cpp
  utf8.cpp
  visible_controls.cpp
  whitespace.cpp)

# The platform: what every system shares, then each system's own side.
spinwatch_folder(SPINWATCH_SOURCES src/platform
  console_output.cpp
  lobby.cpp
  socket_connection.cpp
  tcp_client.cpp
  tcp_server.cpp)
# Each system's side of the same interfaces: posix/ and windows/ hold files of
# the same names.
set(SPINWATCH_PLATFORM_TWINS
  append_file.cpp
  atomic_file.cpp
  close_on_exec.cpp
  command_line.cpp
  console_input.cpp
  console_output.cpp
  file_system.cpp
  home_directory.cpp
  interrupt.cpp
  local_time.cpp
  process.cpp
  socket_connection.cpp
  system_message.cpp
  whole_file.cpp)
spinwatch_folder(SPINWATCH_POSIX_SOURCES src/platform/posix
  ${SPINWATCH_PLATFORM_TWINS}
  temporary_file.cpp)
spinwatch_folder(SPINWATCH_WINDOWS_SOURCES src/platform/windows
  ${SPINWATCH_PLATFORM_TWINS}
  socket_library.cpp
  wide.cpp)

# The test suite, mirroring src/.
spinwatch_folder(SPINWATCH_TEST_SOURCES tests
  any_source_clients_test.cpp
  any_source_test.cpp
  layering_test.cpp
  listener_setlist_test.cpp
  listener_shout_test.cpp
  listener_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/cli
  check_test.cpp
  interactive_test.cpp
  man_page_test.cpp
  options_test.cpp
  shell_words_test.cpp
  template_file_test.cpp
  whole_number_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/intake
  comment_header_finder_test.cpp
  comment_reader_test.cpp
  http_date_test.cpp
  icy_metadata_test.cpp
  packet_sequence_test.cpp
  reply_head_test.cpp
  request_body_socket_test.cpp
  request_handler_test.cpp
  request_head_test.cpp
  socket_serving_test.cpp
  stream_follower_test.cpp
  stream_url_test.cpp
  title_request_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/output
  broadcast_clock_test.cpp
  setlist_test.cpp
  track_history_test.cpp
  track_record_test.cpp
  track_writer_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/output/overlay
  allowed_hosts_test.cpp
  http_request_test.cpp
  listener_overlay_test.cpp
  now_playing_test.cpp
  web_server_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/template
  docs_test.cpp
  scanner_test.cpp
  string_literal_test.cpp
  template_sandbox_test.cpp
  template_test.cpp
  text_run_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/lang
  blocks_test.cpp
  expressions_test.cpp
  lexer_test.cpp
  limits_test.cpp
  object_pool_test.cpp
  sandbox_test.cpp
  statements_test.cpp
  template_text_test.cpp
  text_form_test.cpp
  time_bound_test.cpp
  whole_power_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/lang/lib
  differential_test.cpp
  format_fields_test.cpp
  format_spec_test.cpp
  generated_cases_test.cpp
  json_text_test.cpp
  library_choices_test.cpp
  library_limits_test.cpp
  numbers_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/text
  case_mapping_test.cpp
  html_escape_test.cpp
  html_unescape_test.cpp
  json_string_test.cpp
  substring_search_test.cpp
  unicode_test.cpp
  utf8_test.cpp
  visible_controls_test.cpp)
# Tests that start the program itself and talk to it as its users do.
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/program
  browser_test.cpp
  from_url_test.cpp
  hostile_peer_test.cpp
  install_test.cpp
  ogg_codecs_test.cpp
  output_fault_test.cpp
  output_file_test.cpp
  overlay_attack_test.cpp
  overlay_test.cpp
  program_test.cpp
  template_memory_test.cpp
  valgrind_test.cpp)
spinwatch_folder(SPINWATCH_TEST_SOURCES tests/platform
  any_system_test.cpp
  atomic_file_test.cpp
  command_line_test.cpp
  file_system_test.cpp
  lobby_test.cpp
  posix_shell_test.cpp
  tcp_server_test.cpp)

# Tests that drive the program or the system through POSIX calls (processes,
# pipes, signals, raw sockets, $HOME, /bin/sh) stay out of the Windows suite; the
# platform's portable tests cover its Windows side. The time bound of a step is
# judged where the thread's CPU clock is fine: Windows counts it in ticks of
# 10 to 16 ms, coarser than the plain loop it compares with in an optimised build.
set(SPINWATCH_POSIX_ONLY_TEST_SOURCES
  tests/any_source_clients_test.cpp
  tests/any_source_test.cpp
  tests/lang/time_bound_test.cpp
  tests/listener_setlist_test.cpp
  tests/listener_shout_test.cpp
  tests/listener_test.cpp
  tests/cli/interactive_test.cpp
  tests/intake/request_body_socket_test.cpp
  tests/intake/socket_serving_test.cpp
  tests/output/overlay/listener_overlay_test.cpp
  tests/output/overlay/web_server_test.cpp
  tests/platform/atomic_file_test.cpp
  tests/platform/file_system_test.cpp
  tests/platform/lobby_test.cpp
  tests/platform/posix_shell_test.cpp
  tests/platform/tcp_server_test.cpp
  tests/program/browser_test.cpp
  tests/program/from_url_test.cpp
  tests/program/hostile_peer_test.cpp
  tests/program/install_test.cpp
  tests/program/ogg_codecs_test.cpp
  tests/program/output_fault_test.cpp
  tests/program/output_file_test.cpp
  tests/program/overlay_attack_test.cpp
  tests/program/overlay_test.cpp
  tests/program/program_test.cpp
  tests/program/template_memory_test.cpp
  tests/program/valgrind_test.cpp)

# The check: whatever .cpp the tree holds beyond the lists above.
file(GLOB_RECURSE _spinwatch_found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.cpp)
list(REMOVE_ITEM _spinwatch_found src/cli/entry.cpp tests/support/peak_of.cpp ${SPINWATCH_SOURCES}
  ${SPINWATCH_POSIX_SOURCES} ${SPINWATCH_WINDOWS_SOURCES} ${SPINWATCH_TEST_SOURCES})
if(_spinwatch_found)
  list(JOIN _spinwatch_found ", " _spinwatch_unlisted)
  message(FATAL_ERROR "Not in any list of cmake/sources.cmake: ${_spinwatch_unlisted}. "
    "Add each to the list of its folder there (or delete the file).")
endif()
