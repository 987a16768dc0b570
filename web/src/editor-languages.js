// The editor overlay's own small language tables: which file gets which highlighter, and what
// each code language's comments, strings and words look like.

const words = (text) => text.split(' ');

const C_FAMILY = words(
  'if else for while do return break continue switch case default goto sizeof typeof new delete ' +
    'void int double float bool char long short unsigned signed struct union enum typedef const ' +
    'static extern inline auto register volatile class public private protected virtual override ' +
    'final this null true false',
);
const JAVASCRIPT = words(
  'const let var function class extends super import export from async await yield try catch ' +
    'finally throw instanceof in of return if else for while do switch case default break ' +
    'continue new delete typeof void this null undefined true false',
);
const TYPESCRIPT_EXTRA = words(
  'interface type enum implements readonly public private protected abstract namespace declare ' +
    'module as keyof infer is',
);
const PYTHON = words(
  'def class if elif else for while return break continue pass import from as with try except ' +
    'finally raise yield lambda not and or in is global nonlocal del assert async await match case',
);
const RUST = words(
  'fn let mut struct enum impl trait mod use pub crate self super where match if else loop while ' +
    'for return break continue static const unsafe async await dyn ref move in type as',
);
const GO = words(
  'func var const type struct interface map chan go defer select package import return if else ' +
    'for range break continue switch case default fallthrough goto',
);
const HTML_TAGS = words(
  'div span p a img ul ol li table tr td th h1 h2 h3 h4 h5 h6 pre code strong em br hr ' +
    'blockquote form input button select option label section article header footer nav main ' +
    'aside script style link meta title body head html iframe video audio canvas svg path rect ' +
    'circle g text use',
);
const SQL = words(
  'select from where insert into values update set delete create table index view drop alter ' +
    'add column join inner left right full outer on group by order having limit offset as and or ' +
    'not null in exists between like is distinct primary key foreign references unique default ' +
    'check constraint union all case when then else end begin commit rollback desc asc',
);
const SHELL = words(
  'if then elif else fi for while until do done case esac in function return exit export local ' +
    'readonly source cd echo printf set unset shift trap test true false',
);
const CSS_KEYWORDS = words(
  'import media keyframes mixin include extend function return if else for each while charset ' +
    'namespace supports font-face page document',
);

// Words that start a line in these formats; compared in upper case, only as a line's first word.
const DOCKERFILE_LINE_KEYWORDS = words(
  'FROM RUN CMD LABEL MAINTAINER EXPOSE ENV ADD COPY ENTRYPOINT VOLUME USER WORKDIR ARG ONBUILD ' +
    'STOPSIGNAL HEALTHCHECK SHELL AS',
);
const MAKEFILE_LINE_KEYWORDS = words(
  'ifeq ifneq ifdef ifndef else endif include -include define endef export unexport override vpath',
);

const C_STYLE = { line: '//', block: ['/*', '*/'] };

// Field meanings: line comment marker, block comment [opener, closer], string delimiters,
// keywords, secondary words, extra type names, and the flags kv, html, css, capsTypes, dollar.
const DEFINITIONS = {
  javascript: {
    ...C_STYLE,
    strs: ["'", '"', '`'],
    kw: JAVASCRIPT,
    kw2: words('this null undefined true false NaN Infinity'),
  },
  typescript: {
    ...C_STYLE,
    strs: ["'", '"', '`'],
    kw: [...JAVASCRIPT, ...TYPESCRIPT_EXTRA],
    kw2: words('this null undefined true false any unknown never string number boolean void object'),
  },
  json: { strs: ['"'], kw2: words('true false null'), kv: true },
  html: { block: ['<!--', '-->'], strs: ['"', "'"], kw: HTML_TAGS, html: true },
  css: { block: ['/*', '*/'], strs: ['"', "'"], kw: CSS_KEYWORDS, kv: true, css: true },
  python: {
    line: '#',
    strs: ['"', "'", '"""', "'''"],
    kw: PYTHON,
    kw2: words('None True False self cls'),
  },
  rust: {
    ...C_STYLE,
    strs: ['"'],
    kw: RUST,
    kw2: words('true false Self self'),
    capsTypes: true,
    types: words(
      'str i8 i16 i32 i64 isize u8 u16 u32 u64 usize f32 f64 bool char Vec String Option Result ' +
        'Box Rc Arc HashMap Fn FnMut FnOnce Sized u128 i128',
    ),
  },
  go: {
    ...C_STYLE,
    strs: ['"', '`'],
    kw: GO,
    kw2: words(
      'true false nil iota int string bool byte rune float64 float32 error any uint int8 int32 ' +
        'int64 uint32 uint64 make len cap append new panic recover',
    ),
  },
  java: {
    ...C_STYLE,
    strs: ['"', "'"],
    kw: C_FAMILY,
    kw2: words(
      'true false null void byte short int long float double boolean char extends implements ' +
        'interface package import synchronized volatile transient native strictfp instanceof ' +
        'throws throw try catch finally abstract final static this super new',
    ),
    capsTypes: true,
  },
  c: {
    ...C_STYLE,
    strs: ['"', "'"],
    kw: C_FAMILY,
    kw2: words('NULL true false'),
    capsTypes: true,
    types: words(
      'size_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t FILE va_list bool ssize_t',
    ),
  },
  cpp: {
    ...C_STYLE,
    strs: ['"', "'"],
    kw: C_FAMILY,
    kw2: words('NULL nullptr true false'),
    capsTypes: true,
    types: words(
      'string vector map unordered_map set unordered_set pair unique_ptr shared_ptr size_t int8_t ' +
        'int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t bool auto namespace using ' +
        'template typename operator friend mutable explicit',
    ),
  },
  csharp: {
    ...C_STYLE,
    strs: ['"', "'"],
    kw: C_FAMILY,
    kw2: words(
      'true false null var namespace using get set async await interface event delegate ref out ' +
        'params readonly sealed internal partial base object string int long float double ' +
        'decimal bool byte char',
    ),
    capsTypes: true,
  },
  php: {
    ...C_STYLE,
    strs: ['"', "'", '`'],
    kw: C_FAMILY,
    kw2: words(
      'true false null function echo namespace use include require extends implements interface ' +
        'trait abstract final static global public private protected var list array isset empty ' +
        'unset foreach as fn',
    ),
    capsTypes: true,
    dollar: true,
  },
  ruby: {
    line: '#',
    block: ['=begin', '=end'],
    strs: ['"', "'", '`'],
    kw: words(
      'def class module if elsif else unless while until for do end return break next redo retry ' +
        'begin rescue ensure raise throw catch yield lambda proc require include extend ' +
        'attr_accessor attr_reader attr_writer case when then super self true false nil and or ' +
        'not in defined?',
    ),
    kw2: words('nil true false self'),
    dollar: true,
  },
  swift: {
    ...C_STYLE,
    strs: ['"', "'"],
    kw: C_FAMILY,
    kw2: words(
      'true false nil let var func guard defer protocol extension actor async await throws ' +
        'rethrows associatedtype some any self Self typealias struct enum class init deinit inout ' +
        'where String Int Double Bool Float Array Dictionary Set Optional',
    ),
    capsTypes: true,
  },
  kotlin: {
    ...C_STYLE,
    strs: ['"', "'"],
    kw: C_FAMILY,
    kw2: words(
      'true false null fun val var object companion data sealed open internal inline noinline ' +
        'crossinline reified suspend operator infix tailrec by lateinit override when is in out ' +
        'Unit Int Long Double Float Boolean Char String Array List Map Set Any Nothing',
    ),
    capsTypes: true,
  },
  dart: {
    ...C_STYLE,
    strs: ["'", '"'],
    kw: C_FAMILY,
    kw2: words(
      'true false null var final const late required extends implements with mixin abstract ' +
        'factory get set async await yield sync library part show hide typedef dynamic int ' +
        'double num bool String List Map Set Object Never void this super',
    ),
    capsTypes: true,
  },
  shell: { line: '#', strs: ['"', "'", '`'], kw: SHELL, kw2: words('true false null'), dollar: true },
  sql: { line: '--', block: ['/*', '*/'], strs: ["'", '"'], kw: SQL, lineKw: SQL },
  yaml: { line: '#', strs: ['"', "'"], kw2: words('true false null yes no on off'), kv: true },
  toml: { line: '#', strs: ['"', "'"], kw2: words('true false'), kv: true },
  ini: { line: '#', strs: ['"', "'"], kw2: words('true false'), kv: true },
  lua: {
    line: '--',
    block: ['--[[', ']]'],
    strs: ['"', "'"],
    kw: words(
      'and break do else elseif end false for function goto if in local nil not or repeat return ' +
        'then true until while',
    ),
    kw2: words('nil true false self'),
  },
  perl: {
    line: '#',
    strs: ['"', "'", '`'],
    kw: C_FAMILY,
    kw2: words(
      'my our local sub package use require foreach unless elsif undef ref defined return print ' +
        'shift push pop splice grep map sort join split chomp die warn eval do if else while for ' +
        'each true false',
    ),
    dollar: true,
  },
  dockerfile: { line: '#', strs: ['"', "'"], lineKw: DOCKERFILE_LINE_KEYWORDS },
  makefile: { line: '#', strs: ['"', "'"], lineKw: MAKEFILE_LINE_KEYWORDS },
  gitignore: { line: '#' },
};

export function codeLanguage(name) {
  return Object.hasOwn(DEFINITIONS, name) ? DEFINITIONS[name] : null;
}

const SPECIAL_FILE_NAMES = {
  dockerfile: 'dockerfile',
  makefile: 'makefile',
  gnumakefile: 'makefile',
  '.gitignore': 'gitignore',
  '.dockerignore': 'gitignore',
  '.npmignore': 'gitignore',
  '.bashrc': 'shell',
  '.zshrc': 'shell',
  '.profile': 'shell',
  '.bash_profile': 'shell',
};

const EXTENSIONS_BY_LANGUAGE = {
  javascript: 'js mjs cjs jsx',
  typescript: 'ts mts cts tsx',
  json: 'json jsonc',
  html: 'html htm xml svg xsl xslt vue svelte',
  css: 'css scss less sass',
  python: 'py python pyi',
  rust: 'rs',
  go: 'go golang',
  java: 'java',
  c: 'c h',
  cpp: 'cpp cc cxx hpp hh',
  csharp: 'cs csx',
  php: 'php phtml',
  ruby: 'rb ruby rake gemspec',
  swift: 'swift',
  kotlin: 'kt kts',
  dart: 'dart',
  shell: 'sh bash zsh fish',
  sql: 'sql ddl dml',
  yaml: 'yml yaml',
  toml: 'toml',
  ini: 'ini cfg conf properties',
  lua: 'lua',
  perl: 'pl pm',
  dockerfile: 'dockerfile',
  makefile: 'makefile mak mk',
};

const LANGUAGE_BY_EXTENSION = new Map(
  Object.entries(EXTENSIONS_BY_LANGUAGE).flatMap(([language, list]) =>
    words(list).map((extension) => [extension, language]),
  ),
);

const MARKDOWN_PATH = /\.(?:md|markdown|mdown)$/i;

// "markdown", a code language name, or null when the overlay has nothing to colour.
export function languageForPath(path) {
  if (MARKDOWN_PATH.test(path)) return 'markdown';
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  const name = afterSlash.slice(afterSlash.lastIndexOf('\\') + 1).toLowerCase();
  if (Object.hasOwn(SPECIAL_FILE_NAMES, name)) return SPECIAL_FILE_NAMES[name];
  const dot = name.lastIndexOf('.');
  if (dot < 0) return null;
  return LANGUAGE_BY_EXTENSION.get(name.slice(dot + 1)) ?? null;
}

// The info word of a Markdown fence: a language name ("python") or a file extension ("py").
export function languageForFenceInfo(word) {
  const lower = word.toLowerCase();
  if (codeLanguage(lower)) return lower;
  return LANGUAGE_BY_EXTENSION.get(lower) ?? null;
}
