// The JavaScript linter of make test: the page script's modules and the test, portal and bench
// scripts, with eslint's recommended rules (undefined and unused names, names given twice…).
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build*/**', 'node_modules/**'] },
  js.configs.recommended,
  {
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none', ignoreRestSiblings: true }],
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    files: ['web/page/**/*.js'],
    languageOptions: { sourceType: 'module', ecmaVersion: 2022, globals: globals.browser },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', ecmaVersion: 2024, globals: { ...globals.node, ...globals.browser } },
  },
  {
    // Functions handed to page.evaluate run in the page and use its globals; the readers' tests
    // give numbers past a double's precision on purpose.
    files: ['tests/**/*.mjs'],
    rules: { 'no-undef': 'off', 'no-loss-of-precision': 'off' },
  },
];
