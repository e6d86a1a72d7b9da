const Start: Integer = 5;
var Name2: String = 'init';
begin
  Print(Start + 1);
  Print(Name2);
end.
