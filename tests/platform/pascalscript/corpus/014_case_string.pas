procedure Code(const s: String);
begin
  case s of
    'FR': Print('France');
    'DE', 'AT': Print('German');
    'A'..'C': Print('A to C');
  else
    Print('other ' + s);
  end;
end;
begin
  Code('FR'); Code('AT'); Code('BE'); Code('C'); Code('CA'); Code('fr');
end.
