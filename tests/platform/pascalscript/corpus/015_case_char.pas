var c: Char;
begin
  c := 'x';
  case c of
    'a'..'m': Print('first half');
    'n'..'z': Print('second half');
  end;
end.
