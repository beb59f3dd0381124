#!/usr/bin/python3
"""Generates differential cases for the template statement language: random
expressions and small programs from a fixed seed, each printed as Python
(run here by CPython, with the names tools/oracle.py gives it) and as template
text (rendered by the C++ suite), with CPython's outcome as the golden result.

Run it by hand, like the oracle: /usr/bin/python3 tools/gen_cases.py [SEED]
It rewrites tests/fixtures/lang/generated.txt. A new seed makes new cases;
the file stays small enough to read in review.

Cases whose outcome rests on a documented departure are left out here rather
than listed as failures: ints wider than 64 bits (also in intermediate
results), object addresses in reprs, lone surrogates (which a codec's error
handler would make) and outcomes too long to read.
"""
import ast
import os
import warnings
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402

SEED = 16
EXPRESSIONS = 300
PROGRAMS = 120

INTS = ['0', '1', '-1', '2', '3', '7', '-7', '10', '42', '255', '-3', '100', '2**53 + 1',
        '9007199254740993', '-2**62', '12345678901234567', '2**31']
SMALL_INTS = ['0', '1', '2', '3', '-1', '-2', '5']
FLOATS = ['0.0', '-0.0', '0.5', '1.5', '-2.5', '0.1', '1e16', '1e-7', '3.14159', 'float("nan")',
          'float("inf")', '-float("inf")', '2.675', '1e300', '7.0', '-0.25']
STRS = ['""', '"a"', '"abc"', '"Hello World"', '"héllo"', '"ΟΔΟΣ"', '"a,b,,c"', '"  x y  "',
        '"日本"', '"ß"', '"%s-%d"', '"{}:{}"', '"\\t1\\n"', '"aaa"', '"Ab Cd"', '"12"', '"-3.5"',
        '"ǅx"', '("x" * 3)', '"\\x1c7\\x1f"', '" 1.5\\x0b"', '"aé€ā"']
BYTES = ['b""', 'b"ab"', 'b"\\xff"', 'b"caf\\xc3\\xa9"']
# Bytes to decode: UTF-16 with and without a byte order mark, cut short or with
# lone surrogates, Windows-1252 with bytes that map to nothing, bad UTF-8.
CODEC_BYTES = BYTES + ['b"\\xff\\xfea\\x00"', 'b"\\xfe\\xff\\x00a\\x00"', 'b"\\x00\\xd8a\\x00"', 'b"\\x00\\xdc"',
                       'b"=\\xd8\\x00\\xde"', 'b"\\x80\\x81\\x9f"', 'b"\\xed\\xa0\\x80"', 'b"a\\xe2\\x82"']
ENCODINGS = ['"utf-8"', '"latin-1"', '"ascii"', '"utf-16"', '"utf-16-be"', '"UTF_16LE"', '"cp1252"', '"Windows-1252"',
             '"646"']
# namereplace is left out: encoding with it is a documented departure.
HANDLERS = ['"strict"', '"ignore"', '"replace"', '"backslashreplace"', '"xmlcharrefreplace"', '"surrogateescape"',
            '"surrogatepass"', '"bogus"']
NAMES = ['x', 'y', 'v']

STR_METHODS = [('upper', 0), ('lower', 0), ('title', 0), ('capitalize', 0), ('swapcase', 0),
               ('casefold', 0), ('strip', 0), ('strip', 'S'), ('lstrip', 'S'), ('split', 0),
               ('split', 'S'), ('split', 'SI'), ('rsplit', 'SI'), ('find', 'S'), ('find', 'SII'),
               ('rfind', 'S'), ('index', 'S'), ('count', 'S'), ('count', 'SI'), ('replace', 'SS'),
               ('replace', 'SSI'), ('startswith', 'S'), ('endswith', 'S'), ('center', 'I'),
               ('center', 'IS'), ('ljust', 'I'), ('rjust', 'IS'), ('zfill', 'I'), ('join', 'L'),
               ('partition', 'S'), ('rpartition', 'S'), ('isdigit', 0), ('isalpha', 0),
               ('isupper', 0), ('istitle', 0), ('encode', 'E'), ('format', 'AA'),
               ('removeprefix', 'S'), ('splitlines', 0), ('isspace', 0), ('isidentifier', 0), ('encode', 'EH')]
LIST_METHODS = [('index', 'A'), ('count', 'A'), ('copy', 0)]
DICT_METHODS = [('keys', 0), ('values', 0), ('items', 0), ('get', 'A'), ('get', 'AA'),
                ('copy', 0), ('pop', 'AA'), ('popitem', 0)]
BUILTINS = [('len', 1), ('sorted', 1), ('min', 1), ('max', 1), ('sum', 1), ('abs', 1),
            ('round', 1), ('round', 2), ('int', 1), ('float', 1), ('str', 1), ('repr', 1),
            ('bool', 1), ('list', 1), ('tuple', 1), ('dict', 1), ('range', 1), ('range', 2),
            ('range', 3), ('divmod', 2), ('format', 2), ('chr', 1), ('ord', 1), ('hex', 1),
            ('oct', 1), ('any', 1), ('all', 1), ('min', 2), ('max', 2), ('json', 1),
            ('list', 'enumerate'), ('list', 'zip'), ('list', 'reversed'), ('sorted', 'rev'), ('len', 'wide')]
BINARY = ['+', '-', '*', '/', '//', '%', '**', '<', '<=', '==', '!=', '>', '>=', 'in', 'not in',
          'and', 'or', '&', '|', '^', '<<', '>>']


class Gen:
    def __init__(self, rng):
        self.r = rng

    def pick(self, seq):
        return self.r.choice(seq)

    def atom(self, kind=None):
        kind = kind or self.pick(['int', 'int', 'float', 'str', 'str', 'bool', 'none', 'bytes'])
        if kind == 'int':
            return self.pick(INTS)
        if kind == 'small':
            return self.pick(SMALL_INTS)
        if kind == 'float':
            return self.pick(FLOATS)
        if kind == 'str':
            return self.pick(STRS)
        if kind == 'bool':
            return self.pick(['True', 'False'])
        if kind == 'bytes':
            return self.pick(BYTES)
        return 'None'

    def container(self, depth, kind=None):
        kind = kind or self.pick(['list', 'tuple', 'dict', 'range'])
        n = self.r.randint(0, 3)
        items = [self.expr(depth - 1) for _ in range(n)]
        if kind == 'list':
            return '[' + ', '.join(items) + ']'
        if kind == 'tuple':
            return '(' + ', '.join(items) + (',)' if n == 1 else ')')
        if kind == 'range':
            return 'range(%s)' % ', '.join(self.atom('small') for _ in range(self.r.randint(1, 3)))
        keys = [self.pick(STRS[:8] + SMALL_INTS) for _ in range(n)]
        return '{' + ', '.join('%s: %s' % (k, v) for k, v in zip(keys, items)) + '}'

    def argument(self, code, depth):
        return {'S': lambda: self.pick(STRS[:10]), 'I': lambda: self.atom('small'),
                'L': lambda: self.pick(['["a", "b"]', '("x",)', '"xyz"', '[1, 2]']),
                'E': lambda: self.pick(ENCODINGS), 'H': lambda: self.pick(HANDLERS),
                'A': lambda: self.expr(depth - 1)}[code]()

    def call(self, depth):
        name, arity = self.pick(BUILTINS)
        if arity == 'enumerate':
            return 'list(enumerate(%s))' % self.container(depth)
        if arity == 'zip':
            return 'list(zip(%s, %s))' % (self.container(depth), self.atom('str'))
        if arity == 'reversed':
            return 'list(reversed(%s))' % self.container(depth, self.pick(['list', 'tuple', 'range', 'dict']))
        if arity == 'wide':  # ranges that may hold more items than an int counts
            bounds = ['(-2) ** 63', '9223372036854775807', '-9223372036854775807', '0', '-1']
            return '%s(range(%s, %s, %s))' % (self.pick(['len', 'bool', 'list']), self.pick(bounds), self.pick(bounds),
                                               self.pick(['1', '-1', '2', '-3']))
        if arity == 'rev':
            return 'sorted(%s, reverse=True)' % self.container(depth, 'list')
        if name in ('len', 'sorted', 'min', 'max', 'sum', 'any', 'all', 'list', 'tuple', 'dict') and arity == 1:
            arg = self.container(depth) if self.r.random() < 0.8 else self.expr(depth - 1)
            return '%s(%s)' % (name, arg)
        if name == 'round' and arity == 2:
            return 'round(%s, %s)' % (self.atom(self.pick(['int', 'float'])), self.atom('small'))
        if name == 'format':
            return 'format(%s, %s)' % (self.atom(), self.pick(['""', '">6"', '".2f"', '"x"', '"^7"', '","', '"+"', '".3"', '"e"']))
        if name in ('chr', 'hex', 'oct'):
            return '%s(%s)' % (name, self.atom('int'))
        if name == 'ord':
            return 'ord(%s)' % self.pick(STRS + BYTES)
        return '%s(%s)' % (name, ', '.join(self.expr(depth - 1) for _ in range(arity)))

    def method(self, depth):
        owner = self.pick(['str', 'str', 'str', 'list', 'dict', 'tuple', 'bytes'])
        if owner == 'bytes':
            name, args = 'decode', self.pick(['', 'E', 'EH'])
            target = self.pick(CODEC_BYTES)
        elif owner == 'str':
            name, args = self.pick(STR_METHODS)
            target = self.pick(STRS)
            if name == 'format':
                target = self.pick(['"{}:{}"', '"{0!r}|{1:>4}"', '"{:.2f}"'])
        elif owner in ('list', 'tuple'):
            name, args = self.pick(LIST_METHODS if owner == 'list' else [('index', 'A'), ('count', 'A'), ('index', 'AI')])
            target = self.container(depth, owner)
        else:
            name, args = self.pick(DICT_METHODS)
            target = self.container(depth, 'dict')
        args = [self.argument(c, depth) for c in (args or '')]
        return '%s.%s(%s)' % (target, name, ', '.join(args))

    def formatting(self, depth):
        value = self.typed(depth - 1, self.pick(['num', 'num', 'str']))
        spec = self.pick(['', '>8', '<5', '^7', '08.3f', '+.2e', ',', '_x', '#o', '.3g', '%', '.1%', 'c',
                          '*^9', '=+8', ' d', '.2s', 'b', 'X', 'n', 'z.1f', '#.0f', '010,.2f'])
        conversion = self.pick(['s', 'r', 'd', 'i', '5.1f', '-6s', 'x', '#X', 'e', 'g', 'c', '%', '(k)s', '+05d', '.*f'])
        return self.pick([
            '"{:%s}".format(%s)' % (spec, value),
            'format(%s, "%s")' % (value, spec),
            '"%%%s" %% %s' % (conversion, value if conversion not in ('(k)s', '.*f') else
                              ('{"k": %s}' % value if conversion == '(k)s' else '(%s, %s)' % (self.atom('small'), value))),
            '"{0!r:>%s}|{1}".format(%s, %s)' % (self.atom('small').lstrip('-'), value, self.typed(depth - 1, 'str')),
            'sorted(%s, key=lambda t: %s)' % (self.container(depth, self.pick(['list', 'tuple'])),
                                              self.pick(['-t', 'str(t)', '(t is None, t)', 'len(t)', 'abs(t)', 'repr(t)'])),
            '%s(%s, key=%s)' % (self.pick(['min', 'max']), self.container(depth, 'list'), self.pick(['len', 'abs', 'str', 'repr'])),
            'sum(%s for v in %s)' % (self.pick(['v', 'v * 2', 'len(v)', '1']), self.container(depth)),
            'list(enumerate(%s, %s))' % (self.typed(depth - 1, 'str'), self.atom('small')),
            'list(zip(%s, %s, strict=True))' % (self.container(depth, 'list'), self.container(depth, 'list')),
            'json(%s)' % self.container(depth),
            '", ".join(%s)' % self.container(depth, self.pick(['list', 'tuple', 'dict'])),
            self.method_field(depth),
        ])

    def method_field(self, depth):
        """A format field that names a method: its text, cut before the object's
        address, or the error for a name that is not there."""
        owner, names = self.pick([('str', ['upper', 'split', 'nosuch']), ('list', ['append', 'count', 'upper']),
                                  ('dict', ['get', 'popitem', 'append'])])
        name = self.pick(names)
        value = self.typed(depth - 1, 'str') if owner == 'str' else self.container(depth, owner)
        return '"{0.%s!%s:.%d}".format(%s)' % (name, self.pick('rs'), 17 + len(name), value)

    def typed(self, depth, family):
        """An expression that mostly gives a value of `family`."""
        if depth <= 0 or self.r.random() < 0.5:
            if family == 'num':
                return self.atom(self.pick(['int', 'int', 'float', 'bool']))
            if family == 'str':
                return self.atom('str')
            return self.container(1, self.pick(['list', 'tuple']))
        if family == 'num':
            return self.pick(['len(%s)' % self.typed(depth - 1, self.pick(['str', 'seq'])),
                              '(%s %s %s)' % (self.typed(depth - 1, 'num'), self.pick(['+', '-', '*', '//', '%', '/']),
                                              self.typed(depth - 1, 'num')),
                              'round(%s, %s)' % (self.typed(depth - 1, 'num'), self.atom('small')),
                              'abs(%s)' % self.typed(depth - 1, 'num'), 'int(%s)' % self.atom('float'),
                              '%s.count(%s)' % (self.atom('str'), self.atom('str'))])
        if family == 'str':
            text = self.typed(depth - 1, 'str')
            return self.pick(['%s.upper()' % text, '%s.strip()' % text, '(%s + %s)' % (text, self.typed(depth - 1, 'str')),
                              '%s[%s:]' % (text, self.atom('small')), 'str(%s)' % self.typed(depth - 1, 'num'),
                              '%s.replace(%s, %s)' % (text, self.atom('str'), self.atom('str')),
                              '"-".join(%s)' % text, '%s.center(%s, "*")' % (text, self.atom('small'))])
        return self.pick(['sorted(%s)' % self.typed(depth - 1, 'str'), '(%s + %s)' % (self.container(1, 'list'), self.container(1, 'list')),
                          '%s[::-1]' % self.container(1, 'tuple'), 'list(range(%s))' % self.atom('small'),
                          '%s.split(",")' % self.typed(depth - 1, 'str')])

    def expr(self, depth=3):
        if depth <= 0:
            return self.atom()
        choice = self.r.random()
        if choice < 0.15:
            return self.atom()
        if choice < 0.25:
            return self.container(depth)
        if choice < 0.45:
            op = self.pick(BINARY)
            if op in ('**', '<<', '>>'):
                return '(%s %s %s)' % (self.typed(depth - 1, 'num'), op, self.atom('small'))
            if self.r.random() < 0.6:  # mostly operands that go together
                family = self.pick(['num', 'num', 'str', 'seq'])
                return '(%s %s %s)' % (self.typed(depth - 1, family), op, self.typed(depth - 1, family))
            return '(%s %s %s)' % (self.expr(depth - 1), op, self.expr(depth - 1))
        if choice < 0.5:
            return '(%s %s)' % (self.pick(['-', 'not', '~', '+']), self.expr(depth - 1))
        if choice < 0.6:
            return self.call(depth)
        if choice < 0.75:
            return self.method(depth)
        if choice < 0.82:
            seq = self.container(depth, self.pick(['list', 'tuple', 'range']))
            index = self.pick([self.atom('small'), '%s:%s' % (self.atom('small'), self.atom('small')),
                               '::%s' % self.pick(['2', '-1', '-2']), '%s::%s' % (self.atom('small'), self.pick(['-1', '3']))])
            if self.r.random() < 0.3:
                seq = self.pick(STRS)
            return '%s[%s]' % (seq, index)
        if choice < 0.88:
            return '(%s if %s else %s)' % (self.expr(depth - 1), self.expr(depth - 1), self.expr(depth - 1))
        if choice < 0.91:
            body = self.pick(['v * 2', 'str(v)', 'v', '(v, v)', 'repr(v)'])
            cond = self.pick(['', ' if v', ' if not v', ' if v != 1'])
            seq = self.container(depth, self.pick(['list', 'range', 'dict', 'tuple']))
            if self.r.random() < 0.3:
                return '{v: %s for v in %s%s}' % (body, seq, cond)
            return '[%s for v in %s%s]' % (body, seq, cond)
        if choice < 0.97:
            return self.formatting(depth)
        params = self.pick(['a', 'a, b=2', 'a, b', 'a=1'])
        body = self.pick(['a', '(a, b)' if 'b' in params else 'a * 2', 'str(a)'])
        args = self.pick(['1', '1, 2', '', 'b=3', '1, b=3', '1, 2, 3', 'a=1, b=2', '1, a=2'])
        return '(lambda %s: %s)(%s)' % (params, body, args)

    # ---- programs: lines of "depth:content", as tools/oracle.py runs them ----

    def program(self):
        kind = self.r.randint(0, 12)
        e = lambda: self.expr(2)  # noqa: E731

        def code(depth, statement):
            return '%d:%% %s' % (depth, statement)

        if kind == 0:
            op = self.pick(['+', '-', '*', '/', '//', '%', '**', '|', '&'])
            return [code(0, 'x = ' + e()), code(0, 'y = ' + e()), '0:{{ x }} {{! y }}',
                    code(0, 'x ' + op + '= y'), '0:{{ x }}']
        if kind == 1:
            return [code(0, 'for v in ' + self.container(2) + ':'), '1:<{{ v }}>', code(0, 'else:'),
                    '1:end {{ v if ' + self.pick(['True', 'False']) + ' else 0 }}']
        if kind == 2:
            caught = self.pick(['Exception', 'TypeError', 'ValueError', '(KeyError, IndexError)'])
            return [code(0, 'try:'), code(1, 'r = ' + e()), '1:ok {{ r }}',
                    code(0, 'except ' + caught + ' as err:'), '1:caught {{ err }}']
        if kind == 3:
            body = self.pick(['(a, b)', 'a + b', '[a] * 2', 'str(a) + str(b)'])
            calls = ['{{ f(' + self.pick(['1', '"s"', '1, 2', 'b=1, a=2', '', '1, 2, 3', '1, a=1', 'c=1']) + ') }}'
                     for _ in range(2)]
            return [code(0, 'def f(a, b=' + self.atom() + '):'), code(1, 'return ' + body),
                    '0:' + ' '.join(calls)]
        if kind == 4:
            targets = self.pick(['a, b', '(a, b), c', 'a, (b, c)', '[a, b]'])
            return [code(0, targets + ' = ' + self.pick([e(), self.container(2)])), '0:{{ a }} {{ b }}']
        if kind == 5:
            return [code(0, 'n = 0'), code(0, 'acc = []'), code(0, 'while n < ' + self.atom('small') + ':'),
                    code(1, 'n += 1'), code(1, 'if n == ' + self.atom('small') + ': continue'),
                    code(1, 'acc.append(n * n)'), '0:{{ acc }} {{ n }}']
        if kind == 6:
            seq = self.container(2, self.pick(['list', 'tuple', 'range']))
            return [code(0, 'd = {}'), code(0, 'for i, k in enumerate(' + seq + '):'), code(1, 'd[k] = i'),
                    '0:{{ d }} {{! d.keys() }} {{! d.values() }}', code(0, 'for k, v in d.items():'),
                    '1:{{ k }}={{ v }}']
        if kind == 7:
            op = self.pick(['l.append(' + e() + ')', 'l.sort()', 'l.reverse()', 'l.pop()',
                            'l.remove(' + self.atom() + ')',
                            'l.insert(' + self.atom('small') + ', ' + self.atom() + ')',
                            'l.extend(' + self.container(1) + ')', 'l.sort(reverse=True)',
                            'del l[' + self.atom('small') + ']',
                            'l[' + self.atom('small') + '] = ' + self.atom(),
                            'l += ' + self.container(1), 'l *= ' + self.atom('small')])
            return [code(0, 'l = ' + self.container(2, 'list')), code(0, op), '0:{{ l }}']
        if kind == 9:
            return [code(0, 'l = ' + self.container(2, 'list')), code(0, 'try:'),
                    code(1, 'l.sort(' + self.pick(['', 'reverse=True', 'key=str', 'key=lambda t: -t']) + ')'),
                    code(0, 'except TypeError as err:'), '1:{{ err }}', code(0, 'finally:'), '1:{{ l }}']
        if kind == 10:
            return [code(0, 'def count(n):'), code(1, 'total = 0'), code(1, 'for i in range(n):'),
                    code(2, 'if i % 2: continue'), code(2, 'total += i'), code(2, 'if total > ' + self.atom('small') + ': break'),
                    code(1, 'else:'), code(2, 'return -total'), code(1, 'return total'),
                    '0:{{ count(' + self.atom('small') + ') }} {{ count(' + self.pick(['7', '0', '"x"', '2.5']) + ') }}']
        if kind == 11:
            return [code(0, 'rows = ' + self.container(2, 'list')), code(0, 'for i, row in enumerate(rows, 1):'),
                    '1:{{ "%-3d|%8s|" % (i, row) }}{{ "{:>6}".format(repr(row)) }}']
        if kind == 12:
            return [code(0, 'acc = {}'), code(0, 'for w in ' + self.typed(1, 'str') + '.split():'),
                    code(1, 'acc[w] = acc.get(w, 0) + 1'), code(0, 'del acc[' + self.atom('str') + ']'),
                    '0:{{ sorted(acc.items(), key=lambda kv: (-kv[1], kv[0])) }}']
        return [code(0, 'def mk(k):'), code(1, 'def inner(a, b=k):'), code(2, 'return [a, b]'),
                code(1, 'return inner'), code(0, 'g = mk(' + self.atom() + ')'),
                '0:{{ g(' + self.pick(['1', '', '1, 2', '1, 2, 3', 'b=2']) + ') }}']


BLOCKS = ('if ', 'for ', 'while ', 'def ', 'try:', 'else:', 'elif ', 'except', 'finally:')


def program_text(lines):
    """The program as template text: code lines and output lines, with
    `% end` closing each block (a continuation such as `else:` closes its
    block itself)."""
    out, depth = [], 0
    continuation = ('else:', 'elif ', 'except', 'finally:')
    for raw in lines:
        d, content = raw.split(':', 1)
        d = int(d)
        closes = depth - d
        if content.startswith('%') and content[1:].strip().startswith(continuation):
            closes -= 1
        out += ['% end'] * max(closes, 0)
        statement = content[1:].strip() if content.startswith('%') else ''
        if statement.startswith(BLOCKS) and not statement.endswith(':'):
            content += '; end'  # a body on the opener's line still ends with `end`
        out.append(content)
        depth = d + (1 if content.startswith('%') and content.rstrip().endswith(':') else 0)
    out += ['% end'] * depth
    return '\n'.join(out) + '\n'


OVERFLOWS = []


class Int64(int):
    """An int that fails as the language does past 64 bits."""

    def _wrap(self, value):
        if isinstance(value, int) and not isinstance(value, bool):
            if not -2**63 <= value < 2**63:
                OVERFLOWS.append(value)  # seen even if the program catches it
                raise OverflowError('integer overflow')
            return Int64(value)
        return value


for _name in ('add', 'sub', 'mul', 'floordiv', 'mod', 'pow', 'lshift', 'rshift', 'and', 'or',
              'xor', 'neg', 'pos', 'abs', 'invert'):
    for _prefix in ('__', '__r'):
        _method = getattr(int, '%s%s__' % (_prefix, _name), None)
        if _method is not None:
            setattr(Int64, '%s%s__' % (_prefix, _name),
                    (lambda m: lambda self, *a: self._wrap(m(self, *a)))(_method))


def int64_result(fn):
    """A builtin whose int result fails past 64 bits, as the language's does."""
    def call(*args, **keywords):
        return Int64._wrap(0, fn(*args, **keywords))
    return call


SURROGATES = []


def no_surrogates(fn):
    """A decoding that notes text with lone surrogates, which the language
    refuses to make (also when the program drops the text or fails later)."""
    def call(*args, **keywords):
        text = fn(*args, **keywords)
        if isinstance(text, str) and oracle.has_surrogate(text):
            SURROGATES.append(text)
        return text
    return call


WIDE_BUILTINS = {'_I': Int64, 'round': int64_result(round), 'int': int64_result(int),
                 'sum': int64_result(sum), 'abs': int64_result(abs), 'str': no_surrogates(str),
                 '_D': no_surrogates(lambda data, *a, **k: data.decode(*a, **k))}


class WrapInts(ast.NodeTransformer):
    """64-bit ints, and decode() calls that note lone surrogates."""

    def visit_Constant(self, node):
        if type(node.value) is int:
            return ast.Call(ast.Name('_I', ast.Load()), [node], [])
        return node

    def visit_Call(self, node):
        self.generic_visit(node)
        if isinstance(node.func, ast.Attribute) and node.func.attr == 'decode':
            return ast.Call(ast.Name('_D', ast.Load()), [node.func.value] + node.args, node.keywords)
        return node


def overflows(expression):
    """True when the expression needs an int wider than 64 bits on the way,
    or makes a lone surrogate."""
    tree = ast.fix_missing_locations(WrapInts().visit(ast.parse(expression, mode='eval')))
    names = {name: getattr(oracle.builtins, name) for name in oracle.BUILTIN_NAMES}
    names['json'] = oracle.json_builtin
    names.update(WIDE_BUILTINS)
    del OVERFLOWS[:]
    del SURROGATES[:]
    try:
        eval(compile(tree, '<case>', 'eval'), {'__builtins__': names})
    except Exception:  # the plain run decides
        pass
    return bool(OVERFLOWS or SURROGATES)


def set_operators_on_views(code):
    """Keys and items views combined by & | ^ -: CPython makes sets, which
    the language does not have (a documented departure)."""
    binary = (' & ', ' | ', ' ^ ', ' - ', '&=', '|=', '^=', '-=')
    return ('.keys()' in code or '.items()' in code) and any(op in code for op in binary)


def readable(result):
    if result.startswith('!MemoryError'):
        return False  # the language's MemoryError names the render's budget
    if 'during bytes formatting' in result:
        return False  # bytes % is not in the language (a documented departure)
    return len(result) <= 200 and ' at 0x' not in result and ' object at ' not in result


def expression_case(expression):
    try:
        compile(expression, '<case>', 'eval')
    except SyntaxError:
        return None
    names = {name: getattr(oracle.builtins, name) for name in oracle.BUILTIN_NAMES}
    names['json'] = oracle.json_builtin
    try:
        value = eval(expression, {'__builtins__': names})
        if oracle.too_wide(value):
            return None
        result = '=' + oracle.output_text(value)
    except (MemoryError, RecursionError):
        return None
    except Exception as e:  # the error is the outcome
        result = '!%s: %s' % (type(e).__name__, e)
    if (overflows(expression) or not readable(result) or set_operators_on_views(expression)
            or oracle.has_surrogate(result)):
        return None
    return result


def program_case(lines):
    result = oracle.outcome(lambda: oracle.run_program(lines))
    if not readable(result) or set_operators_on_views('\n'.join(lines)) or oracle.has_surrogate(result):
        return None
    del OVERFLOWS[:]
    del SURROGATES[:]
    try:  # again with 64-bit ints: a program that needs wider ones is left out
        oracle.run_program(lines, WrapInts().visit, WIDE_BUILTINS)
    except Exception:  # the plain run decides
        pass
    if OVERFLOWS or SURROGATES:
        return None
    return result


def main():
    warnings.simplefilter('ignore', SyntaxWarning)
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else SEED
    gen = Gen(random.Random(seed))
    rows, seen = [], set()
    while sum(1 for r in rows if r[0] == 'expr') < EXPRESSIONS:
        expression = gen.expr()
        if expression in seen:
            continue
        seen.add(expression)
        if '{{' in expression or '}}' in expression:  # would end the template's piece
            continue
        result = expression_case(expression)
        if result is not None:
            rows.append(('expr', expression, result))
    while sum(1 for r in rows if r[0] == 'program') < PROGRAMS:
        lines = gen.program()
        text = program_text(lines)
        if text in seen:
            continue
        seen.add(text)
        result = program_case(lines)
        if result is not None:
            rows.append(('program', text, result))
    with open(os.path.join(oracle.OUT, 'generated.txt'), 'w', encoding='utf-8') as f:
        f.write('# generated by tools/gen_cases.py with seed %d; kind ("expr": rendered as '
                '{{!expression}}; "program": template text), case, outcome\n' % seed)
        for row in rows:
            f.write('\t'.join(oracle.esc(field) for field in row) + '\n')


if __name__ == '__main__':
    main()
