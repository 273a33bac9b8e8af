// The JavaScript lint (.ci/lint runs it): eslint's recommended rules over
// the program's side in the page (src/console/), the page (web/), its
// tests (tests/web/) and the benchmark (bench/), each with the globals of
// where it runs. eslint and these packages come from web/package.json's
// pinned tools, found through NODE_PATH.
'use strict';
const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  js.configs.recommended,
  {
    rules: {
      // An error caught and dropped on purpose is named `error` too.
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      // A console's control characters are matched on purpose.
      'no-control-regex': 'off',
    },
  },
  {
    // emscripten's JavaScript libraries: what they name is the glue's.
    files: ['src/console/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser, ...globals.node, mergeInto: 'readonly', LibraryManager: 'readonly',
        Asyncify: 'readonly', Module: 'readonly', HEAPU8: 'readonly', HEAPU32: 'readonly',
        wasmOffsetConverter: 'readonly', stringToUTF8: 'readonly', convertFrameToPC: 'readonly',
      },
    },
  },
  {
    // The page's script, beside the program's factory (qav.js), and the
    // list of missing files and the lines typed ahead that index.html keeps.
    files: ['web/**/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, qav_program: 'readonly', qav_missing: 'readonly', qav_typed: 'readonly' },
    },
  },
  {
    // The build's writers of the page and of its program, run by node.
    files: ['web/first_screen.js', 'web/single_file.js'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
  {
    files: ['web/sw.js'],
    languageOptions: { sourceType: 'script', globals: globals.serviceworker },
  },
  {
    // Node's, and the browser's in the functions they run in the page.
    files: ['tests/web/**/*.js', 'bench/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['eslint.config.cjs'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
];
