procedure Kind(v: Variant);
begin
  case v of
    'ABC': Print('letters');
    '1'..'9': Print('digit text');
  else
    Print('other');
  end;
  case Length(v) of
    0: Print('empty');
    1..3: Print('short');
  else
    Print('long');
  end;
end;
begin
  Kind('ABC'); Kind('5'); Kind(''); Kind('abcdef');
end.
